# cmake -DIN=file -DOUT=file.h -DNAME=symbol -P EmbedFile.cmake
# Writes a header holding IN's bytes as `static const unsigned char NAME[]`.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes
                     "${bytes}")
file(WRITE "${OUT}.tmp" "// Made at build time from ${IN}.\n#pragma once\n// clang-format off\n"
                        "static const unsigned char ${NAME}[] = {\n${bytes}};\n// clang-format on\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
