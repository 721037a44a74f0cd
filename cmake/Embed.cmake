# tintwell_embed(<target> <symbol> <file>)
# Compiles <file> into <target> as `extern const unsigned char <symbol>[]` and
# `extern const std::size_t <symbol>_size`, declared by the caller where it is used.
set(TINTWELL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
function(tintwell_embed target symbol file)
  get_filename_component(file ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${TINTWELL_EMBED_SCRIPT}
    DEPENDS ${file} ${TINTWELL_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
