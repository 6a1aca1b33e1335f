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
endif()
if(VT_FUZZ)
  # Coverage for libFuzzer in every layer; the fuzz targets link its main. Any finding stops the run.
  # clang 14 cannot assemble coroutines with both coverage and the function-type check.
  target_compile_options(vt_common INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize-recover=all -fno-sanitize=function)
endif()

# Every source file of a layer is picked up from its folder, so adding a file needs no edit here.
function(vt_glob_sources out dir)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()
