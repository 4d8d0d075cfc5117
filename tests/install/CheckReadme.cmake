# The README shows the minimal program exactly as the file that is built.
file(READ ${SOURCE}/README.md readme)
file(READ ${SOURCE}/examples/minimal/main.cpp program)
string(FIND "${readme}" "```cpp\n${program}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show examples/minimal/main.cpp as it stands")
endif()
