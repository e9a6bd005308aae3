# Spreadsheet automation on LibreOffice Calc through UNO.
#
# The SDK ships no C++ headers for the office API: they are generated here,
# at build time, from the type libraries of the installed office. The UNO
# runtime libraries live in the office's program folder, which is also where
# their own dependencies are found at link and at run time (rpath).

set(NORVA_LO_PROGRAM /usr/lib/libreoffice/program CACHE PATH "LibreOffice program folder")
set(NORVA_LO_SDK /usr/lib/libreoffice/sdk CACHE PATH "LibreOffice SDK folder")

find_program(NORVA_CPPUMAKER cppumaker HINTS ${NORVA_LO_SDK}/bin NO_DEFAULT_PATH)
if(NOT NORVA_CPPUMAKER)
  message(FATAL_ERROR "cppumaker not found in ${NORVA_LO_SDK}/bin: install libreoffice-dev (scripts/install-deps.sh)")
endif()
set(NORVA_UNO_RDBS ${NORVA_LO_PROGRAM}/types.rdb ${NORVA_LO_PROGRAM}/types/offapi.rdb)
foreach(rdb ${NORVA_UNO_RDBS})
  if(NOT EXISTS ${rdb})
    message(FATAL_ERROR "UNO type library ${rdb} not found: install libreoffice-core (scripts/install-deps.sh)")
  endif()
endforeach()

# cppumaker needs an absolute output folder (a relative one fails after writing).
set(NORVA_UNO_HEADERS ${CMAKE_BINARY_DIR}/uno_headers)
add_custom_command(
  OUTPUT ${NORVA_UNO_HEADERS}/cppumaker.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORVA_UNO_HEADERS}
  COMMAND ${NORVA_CPPUMAKER} -O${NORVA_UNO_HEADERS} ${NORVA_UNO_RDBS}
  COMMAND ${CMAKE_COMMAND} -E touch ${NORVA_UNO_HEADERS}/cppumaker.stamp
  DEPENDS ${NORVA_UNO_RDBS}
  COMMENT "cppumaker: generating the UNO C++ headers"
  VERBATIM)
add_custom_target(norva_uno_headers DEPENDS ${NORVA_UNO_HEADERS}/cppumaker.stamp)

# Only the module sees the UNO headers and links the UNO libraries: the
# program loads it on the first use of the spreadsheet (platform/
# spreadsheet.cpp), so that it starts without LibreOffice installed. It is
# built next to the executables, where the program looks for it.
add_library(norva_planilha MODULE ${CMAKE_SOURCE_DIR}/platform/uno/planilha_uno.cpp)
add_dependencies(norva_planilha norva_uno_headers)
set_target_properties(norva_planilha PROPERTIES
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(norva_planilha PRIVATE
  ${CMAKE_SOURCE_DIR}/platform ${NORVA_UNO_HEADERS} ${NORVA_LO_SDK}/include)
target_compile_definitions(norva_planilha PRIVATE UNX GCC LINUX CPPU_ENV=gcc3
  NORVA_LO_PROGRAM="${NORVA_LO_PROGRAM}")
target_compile_options(norva_planilha PRIVATE -Wall -Wextra)
target_link_directories(norva_planilha PRIVATE ${NORVA_LO_SDK}/lib)
# The module shares the program's Qt; everything else it uses must be its own
# (-z defs: nothing left for the program to provide).
target_link_libraries(norva_planilha PRIVATE Qt6::Core uno_cppuhelpergcc3 uno_cppu uno_sal)
target_link_options(norva_planilha PRIVATE "LINKER:-z,defs"
  "LINKER:-rpath-link,${NORVA_LO_PROGRAM}" "LINKER:-rpath,${NORVA_LO_PROGRAM}")

# Building the program, a test or a tool builds the module too.
add_dependencies(norva_core norva_planilha)
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/spreadsheet.cpp PROPERTIES
  COMPILE_DEFINITIONS "NORVA_LO_PROGRAM=\"${NORVA_LO_PROGRAM}\"")
