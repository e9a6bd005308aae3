# The accounting database's schema script, built into the program so the
# data generator and the tests can create databases without isql.
qt_add_resources(norva_core "db_schema" PREFIX "/" BASE ${CMAKE_SOURCE_DIR} FILES db/schema.sql)
