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

set(TARVO_ICON_HEADERS)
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
add_custom_target(tarvo_icons ALL DEPENDS ${TARVO_ICON_PNGS} ${TARVO_ICON_HEADERS})
