# Writes the schema text as a C++ string constant.
file(READ ${IN} text)
file(WRITE ${OUT} "#include \"data/Schema.h\"\nnamespace schema { const char *const kSql = R\"SCHEMA(${text})SCHEMA\"; }\n")
