# embed_files(<target> <symbol> <base dir> <files...>)
# Compiles files into <target> through the assembler's .incbin, so large
# assets cost no compile time. The table is reachable as
#   std::span<const ledgora::EmbeddedFile> <symbol>();
# with names relative to <base dir>.
function(embed_files target symbol base)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.S")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  set(asm_text "    .section .rodata\n")
  set(decls "")
  set(rows "")
  set(i 0)
  set(deps "")
  foreach(file IN LISTS ARGN)
    get_filename_component(abs "${file}" ABSOLUTE BASE_DIR "${base}")
    file(RELATIVE_PATH rel "${base}" "${abs}")
    list(APPEND deps "${abs}")
    string(APPEND asm_text
      "    .global ${symbol}_${i}\n    .balign 16\n${symbol}_${i}:\n    .incbin \"${abs}\"\n"
      "    .global ${symbol}_${i}_end\n${symbol}_${i}_end:\n    .byte 0\n")
    string(APPEND decls "extern \"C\" const char ${symbol}_${i}[];\nextern \"C\" const char ${symbol}_${i}_end[];\n")
    string(APPEND rows "    {\"${rel}\", std::string_view(${symbol}_${i}, ${symbol}_${i}_end - ${symbol}_${i})},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
  file(CONFIGURE OUTPUT "${asm}" CONTENT "${asm_text}")
  file(CONFIGURE OUTPUT "${cpp}" CONTENT
"#include \"base/embedded.h\"\n${decls}
namespace ledgora {
std::span<const EmbeddedFile> ${symbol}() {
  static const EmbeddedFile files[] = {
${rows}    {\"\", {}}};
  return {files, ${i}};
}
}  // namespace ledgora
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${asm}" "${cpp}")
endfunction()
