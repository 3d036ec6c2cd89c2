# Writes a C++ source holding a file's bytes as an array.
# Run as: cmake -DIN=file -DOUT=x.cpp -DSYM=name -P embed_hex.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "#include <cstddef>\nalignas(16) extern const unsigned char ${SYM}[] = {\n${bytes}\n};\nextern const std::size_t ${SYM}_size = ${size};\n")
