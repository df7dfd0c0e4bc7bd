# cmake -DIN=<file> -DOUT=<header> -DNAME=<symbol> -P embed_file.cmake
#   Writes a header holding the file's bytes as `static const unsigned char
#   NAME[]` and `NAME_len`, for test programs that carry a fixture with them.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR len "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "/* generated from ${IN} */\nstatic const unsigned char ${NAME}[] = {\n\t${bytes}\n};\nstatic const unsigned int ${NAME}_len = ${len};\n")
