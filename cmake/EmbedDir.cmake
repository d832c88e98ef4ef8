# cmake -DDIR=<dir> -DSYMBOL=<name> -DOUT=<prefix> -P EmbedDir.cmake
# Writes <prefix>.S and <prefix>.cpp embedding every file under DIR, for
# folders whose file names are known only after they are built.
file(GLOB_RECURSE files RELATIVE "${DIR}" "${DIR}/*")
list(SORT files)
set(asm_text "    .section .rodata\n")
set(decls "")
set(rows "")
set(i 0)
foreach(rel IN LISTS files)
  # The assembler's .incbin leaves no dependency behind: the digest makes a
  # file whose contents changed under the same name rebuild the object.
  file(SHA256 "${DIR}/${rel}" digest)
  string(APPEND asm_text
    "    // ${rel} ${digest}\n"
    "    .global ${SYMBOL}_${i}\n    .balign 16\n${SYMBOL}_${i}:\n    .incbin \"${DIR}/${rel}\"\n"
    "    .global ${SYMBOL}_${i}_end\n${SYMBOL}_${i}_end:\n    .byte 0\n")
  string(APPEND decls "extern \"C\" const char ${SYMBOL}_${i}[];\nextern \"C\" const char ${SYMBOL}_${i}_end[];\n")
  string(APPEND rows "    {\"${rel}\", std::string_view(${SYMBOL}_${i}, ${SYMBOL}_${i}_end - ${SYMBOL}_${i})},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
file(WRITE "${OUT}.S.new" "${asm_text}")
file(WRITE "${OUT}.cpp.new" "#include \"base/embedded.h\"\n${decls}
namespace ledgora {
std::span<const EmbeddedFile> ${SYMBOL}() {
  static const EmbeddedFile files[] = {
${rows}    {\"\", {}}};
  return {files, ${i}};
}
}  // namespace ledgora
")
# Touch the outputs only when they change, so an unchanged build stays cached.
foreach(ext S cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.${ext}.new" "${OUT}.${ext}")
  file(REMOVE "${OUT}.${ext}.new")
endforeach()
