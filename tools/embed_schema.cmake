# Writes the schema text as a C++ string constant.
file(READ ${IN} text)
file(WRITE ${OUT} "namespace schema { extern const char *const kSql; const char *const kSql = R\"SCHEMA(${text})SCHEMA\"; }\n")
