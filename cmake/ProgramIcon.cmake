# The program's icon: one SVG, from which the launcher's sizes (hicolor) and
# the window icon and About box picture inside the program are made, so they
# are one image everywhere.
set(TARVO_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/linux/tarvo-lister.svg)
set(TARVO_ICON_SIZES 16 24 32 48 64 128 256)
set(TARVO_ICON_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
set(TARVO_EMBEDDED_ICON_SIZES 16 32 48)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(TARVO_ICON_PNGS)
foreach(size IN LISTS TARVO_ICON_SIZES)
  set(png ${TARVO_ICON_DIR}/${size}x${size}/apps/tarvo-lister.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVO_ICON_DIR}/${size}x${size}/apps
                     COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TARVO_ICON_SVG}
                     DEPENDS ${TARVO_ICON_SVG}
                     COMMENT "Icon ${size}x${size}")
  list(APPEND TARVO_ICON_PNGS ${png})
endforeach()

# Windows: one .ico with the sizes Explorer and the Start menu use; the
# largest stays a PNG inside it, as Windows expects.
if(WIN32)
  find_program(ICOTOOL icotool REQUIRED)
  set(TARVO_ICON_ICO ${PROJECT_BINARY_DIR}/generated/windows/tarvo-lister.ico)
  set(ico_bmp)
  foreach(size 16 24 32 48 64 128)
    list(APPEND ico_bmp ${TARVO_ICON_DIR}/${size}x${size}/apps/tarvo-lister.png)
  endforeach()
  set(ico_png ${TARVO_ICON_DIR}/256x256/apps/tarvo-lister.png)
  add_custom_command(OUTPUT ${TARVO_ICON_ICO}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/windows
                     COMMAND ${ICOTOOL} -c -b 32 -o ${TARVO_ICON_ICO} ${ico_bmp} -r ${ico_png}
                     DEPENDS ${ico_bmp} ${ico_png}
                     COMMENT "Windows icon")
endif()

# Elsewhere the program builds its PNGs in.
set(TARVO_ICON_HEADERS)
if(NOT WIN32)
  foreach(size IN LISTS TARVO_EMBEDDED_ICON_SIZES)
    set(png ${TARVO_ICON_DIR}/${size}x${size}/apps/tarvo-lister.png)
    set(header ${PROJECT_BINARY_DIR}/generated/app/ProgramIcon${size}.h)
    add_custom_command(OUTPUT ${header}
                       COMMAND ${CMAKE_COMMAND} -DIN=${png} -DOUT=${header}
                               -DNAME=kProgramIcon${size}Png -P
                               ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
                       DEPENDS ${png} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake)
    list(APPEND TARVO_ICON_HEADERS ${header})
  endforeach()
endif()
add_custom_target(tarvo_icons ALL DEPENDS ${TARVO_ICON_PNGS} ${TARVO_ICON_HEADERS} ${TARVO_ICON_ICO})
