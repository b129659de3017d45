# The Debian package, made by `cpack -G DEB` in the build folder: everything `cmake --install`
# puts under /usr, with the libraries it needs found by dpkg-shlibdeps in the programs
# themselves. The Russian Qt translation is no library, so it is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere developers")
set(CPACK_PACKAGE_CONTACT "Quillmere developers <packages@quillmere.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "price list in a spreadsheet to static HTML pages")
# One argument, lines of at most 80 characters, none starting with a dot.
set(CPACK_PACKAGE_DESCRIPTION "Quillmere turns a price list kept in one worksheet of a workbook
(xlsx, xlsm, ods or xls) into a set of static HTML pages. Sections are marked
in the sheet by formatting only: a bold title starts a section, and its font
size tells a main section from a subsection. A desktop program edits the
projects; a command line converts several at once and rebuilds the pages
whenever a workbook is saved.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmere.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUILLMERE_UI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
