# The embedded interface must follow its files: a file rewritten under the
# same name has to change the generated source (the assembler's .incbin
# leaves the build no dependency to notice it by), and an unchanged folder
# must leave the generated files untouched so that nothing rebuilds.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/dist/assets")
file(WRITE "${WORK}/dist/index.html" "<title>one</title>")
file(WRITE "${WORK}/dist/assets/app.js" "console.log(1)")

function(embed)
  execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${WORK}/dist -DSYMBOL=files -DOUT=${WORK}/out -P ${EMBED}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "EmbedDir.cmake failed with ${status}")
  endif()
endfunction()

embed()
file(READ "${WORK}/out.S" first)
foreach(name index.html assets/app.js)
  string(FIND "${first}" ".incbin \"${WORK}/dist/${name}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the generated assembly does not embed ${name}:\n${first}")
  endif()
endforeach()
file(TIMESTAMP "${WORK}/out.S" firstTime "%s")

# Same contents: nothing is rewritten.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
embed()
file(TIMESTAMP "${WORK}/out.S" againTime "%s")
if(NOT againTime STREQUAL firstTime)
  message(FATAL_ERROR "out.S was rewritten although no embedded file changed")
endif()

# Same names, same length, new contents: the assembly must differ.
file(WRITE "${WORK}/dist/index.html" "<title>two</title>")
embed()
file(READ "${WORK}/out.S" second)
if(second STREQUAL first)
  message(FATAL_ERROR "out.S stayed the same after index.html changed; the old page would stay embedded")
endif()
