# Run by cpack on the staged package tree (CPACK_PRE_BUILD_SCRIPTS): strips the
# programs as Debian's dh_strip does (symbols, and the .comment and .note
# sections nothing reads), and refuses a package without its manual pages.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
foreach(program tarvo-lister tarvo-find tarvo-unitsim)
  if(NOT EXISTS ${stage}/usr/share/man/man1/${program}.1.gz)
    message(FATAL_ERROR "${program}'s manual page is missing: build with "
                        "-DTARVO_MAN_PAGES=ON (help2man, scripts/deps.sh --test)")
  endif()
  find_program(strip_command strip REQUIRED)
  execute_process(COMMAND ${strip_command} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${stage}/usr/bin/${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
