# Writes the helper's SHA-256 into a source file of the runner (cmake -P; HELPER, OUT).
file(SHA256 "${HELPER}" _digest)
file(WRITE "${OUT}" "#include <QString>\nnamespace vt {\nQString pinnedHelperDigest()\n{\n    return QStringLiteral(\"${_digest}\");\n}\n} // namespace vt\n")
