# Debian's hardening for the programs we ship (dpkg-buildflags with every
# hardening feature: stack protector, _FORTIFY_SOURCE, format checks, full
# RELRO with -z now; GCC on Debian makes PIE executables by itself), and what
# Debian's next release adds to them. Only the
# hardening flags are taken: optimisation and debug information stay the
# build type's. The sanitizer and fuzzing builds bring their own
# instrumentation and are left as they are. The Windows build gets what
# mingw-w64 has of them (below).
#
# Off Debian, where dpkg-buildflags is missing, the same hardening comes from
# the compiler's own flags, each one the compiler and linker take, with PIE
# asked for, as not every compiler makes it by itself.
option(TARVO_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ON)

if(TARVO_HARDEN AND TARVO_SANITIZE STREQUAL "" AND NOT TARVO_FUZZ AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  find_program(TARVO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(TARVO_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TARVO_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*)$")
      set(TARVO_HARDEN_${kind} ${flags})
    endforeach()
  else()
    message(WARNING "dpkg-buildflags is missing (package dpkg-dev, installed by scripts/deps.sh): "
                    "the programs are hardened with the compiler's own flags instead")
    set(TARVO_HARDEN_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(TARVO_HARDEN_CXXFLAGS)
    # The format check counts only with the format warnings on: the two go together.
    foreach(flags -fstack-protector-strong "-Wformat -Werror=format-security")
      string(MAKE_C_IDENTIFIER "TARVO_HAS${flags}" has_flags)
      check_cxx_compiler_flag("${flags}" ${has_flags})
      if(${has_flags})
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(APPEND TARVO_HARDEN_CXXFLAGS ${flags})
      endif()
    endforeach()
    set(TARVO_HARDEN_LDFLAGS)
    foreach(flag -Wl,-z,relro -Wl,-z,now)
      string(MAKE_C_IDENTIFIER "TARVO_LINKS${flag}" has_flag)
      check_linker_flag(CXX ${flag} ${has_flag})
      if(${has_flag})
        list(APPEND TARVO_HARDEN_LDFLAGS ${flag})
      endif()
    endforeach()
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
  # Debian 13's flags add stack clash protection and (on x86) control-flow
  # protection; Debian 12's do not yet. The latter takes effect only once the C
  # runtime carries it too: Debian 12's does not, so its linker drops the
  # marking (hardening-check's "Control flow integrity"), as for every program
  # built on it.
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TARVO_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag} AND NOT flag IN_LIST TARVO_HARDEN_CXXFLAGS)
      list(APPEND TARVO_HARDEN_CXXFLAGS ${flag})
    endif()
  endforeach()
  # _FORTIFY_SOURCE works only with optimisation; a Debug build leaves it out.
  set(fortify ${TARVO_HARDEN_CPPFLAGS})
  list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
  list(FILTER TARVO_HARDEN_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  add_compile_options(${TARVO_HARDEN_CPPFLAGS} ${TARVO_HARDEN_CXXFLAGS}
                      "$<$<NOT:$<CONFIG:Debug>>:${fortify}>")
  add_link_options(${TARVO_HARDEN_LDFLAGS})
  message(STATUS "Hardening: ${TARVO_HARDEN_CPPFLAGS} ${fortify} ${TARVO_HARDEN_CXXFLAGS} "
                 "${TARVO_HARDEN_LDFLAGS}")
endif()

# The Windows programs: the stack protector (GCC's libssp, linked statically)
# and _FORTIFY_SOURCE (mingw-w64's headers, with libssp's checked copies),
# and, said outright so that no change of the toolchain's defaults drops
# them, ASLR with 64-bit (high entropy) addresses and DEP. mingw-w64 has no
# RELRO or PIE as ELF has them; a Windows executable is relocatable by itself.
# tests/windows/hardening_test.sh checks the shipped files.
if(TARVO_HARDEN AND WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>"
                      "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va
                   -Wl,--nxcompat)
  message(STATUS "Hardening (Windows): -fstack-protector-strong -D_FORTIFY_SOURCE=2, "
                 "--dynamicbase --high-entropy-va --nxcompat")
endif()
