# Writes the GResource description of the built page: every file under
# DIST, under the resource path PREFIX. Run with cmake -P at build time,
# after the page is built, so it lists whatever files the build made.
#   cmake -DDIST=<folder> -DPREFIX=</io/…/page> -DOUTPUT=<file.xml> -P page_resource_xml.cmake
foreach(required DIST PREFIX OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "page_resource_xml.cmake needs -D${required}=…")
  endif()
endforeach()
if(NOT EXISTS "${DIST}/index.html")
  message(FATAL_ERROR "The page was not built: ${DIST}/index.html is missing")
endif()

file(GLOB_RECURSE page_files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT page_files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIX}\">\n")
foreach(page_file IN LISTS page_files)
  string(APPEND xml "    <file>${page_file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
# CONFIGURE keeps the file's time when nothing changed.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${xml}" @ONLY)
