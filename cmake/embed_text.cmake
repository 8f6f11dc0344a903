# Turns a text file into a C++ source defining it as one string: cmake -DINPUT=file -DOUTPUT=file.cpp
# -DNAME=symbol -P embed_text.cmake. The text must not hold the raw literal's closing ")embedded".
file(READ "${INPUT}" text)
string(FIND "${text}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds )embedded\", which would end the string early")
endif()
file(WRITE "${OUTPUT}.new" "// Generated at build time from ${INPUT}; edit that file instead.\n"
  "extern const char ${NAME}[];\n"
  "const char ${NAME}[] = R\"embedded(${text})embedded\";\n")
# Rewritten only when changed, so an unchanged page recompiles nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
