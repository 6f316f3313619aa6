# Every target of ours builds with the same warnings. They stop the build only
# when asked (TARVO_WERROR, which scripts/build.sh, scripts/build-windows.sh and
# CI turn on): a packager's or a newer compiler's build shows a new warning but
# still builds.
option(TARVO_WERROR "Treat warnings as errors in our own code" OFF)

function(tarvo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TARVO_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor $<$<BOOL:${TARVO_WERROR}>:-Werror>)
  endif()
endfunction()
