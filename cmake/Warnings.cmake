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
    # GCC takes a unity batch's sources for headers and then warns of every
    # test fixture kept in a file's anonymous namespace, as it would of one
    # in a real header; in a batch that is what was meant.
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
