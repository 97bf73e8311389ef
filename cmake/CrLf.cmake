# cmake -DIN=FILE -DOUT=FILE -P CrLf.cmake: copies a text file with every
# line ended by CR LF, as Windows editors expect, whatever line ends the
# source has.
if(NOT DEFINED IN OR NOT DEFINED OUT)
  message(FATAL_ERROR "usage: cmake -DIN=FILE -DOUT=FILE -P CrLf.cmake")
endif()
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
