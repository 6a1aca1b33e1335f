# Flags shared by every target of the project.
add_library(vt_common INTERFACE)
target_compile_features(vt_common INTERFACE cxx_std_20)
# -pthread everywhere: some libraries' flags bring it to their layers, and the one shared
# precompiled header is only used where the flags match the ones it was made with.
target_compile_options(vt_common INTERFACE
  -pthread -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
target_compile_definitions(vt_common INTERFACE
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_NO_KEYWORDS
  QT_MESSAGELOGCONTEXT)
if(VT_SANITIZE OR VT_FUZZ)
  # float-cast-overflow is not part of GCC's "undefined".
  target_compile_options(vt_common INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_link_options(vt_common INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  # Undefined behaviour ends the run like an ASan report does: a report that only prints would
  # leave its test passing.
  target_compile_options(vt_common INTERFACE -fno-sanitize-recover=undefined,float-cast-overflow)
  # Instrumented code takes far longer to optimise, the more so the larger the unit: -O1 (what the
  # sanitizers recommend) comes after the build type's flags, so it wins. With VT_DEBUG_INFO the
  # reports get file:line from line tables only; without it, function names.
  target_compile_options(vt_common INTERFACE $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's null and alignment checks together guard every pointer access and double the compile
    # time of the coroutine-heavy units (either one alone costs almost as much). A null access
    # still stops the run as ASan's SEGV report with its stack; a misaligned one is harmless on x86.
    target_compile_options(vt_common INTERFACE -fno-sanitize=null,alignment)
  endif()
endif()
if(VT_FUZZ)
  # Coverage for libFuzzer in every layer; the fuzz targets link its main. Any finding stops the run.
  # clang 14 cannot assemble coroutines with both coverage and the function-type check.
  target_compile_options(vt_common INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize-recover=all -fno-sanitize=function)
elseif(NOT VT_DEBUG_INFO)
  # Comes after the build type's -g, so it wins.
  target_compile_options(vt_common INTERFACE $<$<NOT:$<CONFIG:Debug>>:-g0>)
endif()

# Every source file of a layer is picked up from its folder, so adding a file needs no edit here.
function(vt_glob_sources out dir)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# Each translation unit pays a large fixed cost (Qt, QCoro and the precompiled header), so a target's
# sources are compiled in batches of VT_UNITY_BATCH_SIZE files. Each batch also repeats the
# template instances its files share, so larger batches cost less in all (32 took about a fifth less
# CPU time than 16 and a quarter less than 8); a smaller size makes rebuilding after one edit quicker.
# The files of a batch share one anonymous namespace: a name private to a .cpp must be unique in its
# target (tests may put their whole file in a namespace named after it instead).
# Instrumented builds (sanitizers, fuzzing) take small batches: one batch of 32 instrumented files
# compiled for 20 to 45 minutes on a busy machine, longer than all the rest of the build.
option(VT_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
if(VT_SANITIZE OR VT_FUZZ)
  set(_vt_batch 4)
else()
  set(_vt_batch 32)
endif()
set(VT_UNITY_BATCH_SIZE ${_vt_batch} CACHE STRING "Source files per unity batch (0: the whole target at once)")
if(VT_UNITY_BUILD)
  # Inside a batch every .cpp counts as a header, so types from its anonymous namespace held by
  # coroutine frames of header templates would be reported although nothing is shared.
  target_compile_options(vt_common INTERFACE -Wno-subobject-linkage)
endif()
function(vt_unity target)
  if(VT_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VT_UNITY_BATCH_SIZE})
  endif()
endfunction()
