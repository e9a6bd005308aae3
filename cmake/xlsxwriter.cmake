# Spreadsheet export of the report engine (XLSX files) through libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(norva_core PUBLIC PkgConfig::XLSXWRITER)
