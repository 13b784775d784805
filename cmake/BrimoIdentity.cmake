# The program's identity: its desktop id, who makes it, its licence, and its
# version as users see it.
set(BRIMO_APP_ID "example.brimo.Brimo")
# The bench window's own desktop entry.
set(BRIMO_BENCH_APP_ID "example.brimo.BrimoBench")
set(BRIMO_CONTACT "The Brimo project <team@brimo.example>")
set(BRIMO_RELEASE_DATE 2026-12-12)

# The licence is MIT, in LICENSE with the copyright notice, which is taken from
# there. AppStream names the licence by its SPDX identifier; Debian's copyright
# format calls the same text Expat.
set(BRIMO_LICENSE MIT)
set(BRIMO_LICENSE_DEBIAN_NAME Expat)
set(BRIMO_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRIMO_LICENSE_FILE})
file(STRINGS ${BRIMO_LICENSE_FILE} BRIMO_COPYRIGHT REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" BRIMO_COPYRIGHT "${BRIMO_COPYRIGHT}")

# 1.0.0.5 is shown as 1.00.0005: major, minor in two digits and the revision
# (the fourth part) in four.
function(brimo_zero_padded value width out)
  string(LENGTH "${value}" length)
  math(EXPR zeros "${width} - ${length}")
  set(padding "")
  if(zeros GREATER 0)
    string(REPEAT "0" ${zeros} padding)
  endif()
  set(${out} "${padding}${value}" PARENT_SCOPE)
endfunction()
brimo_zero_padded(${PROJECT_VERSION_MINOR} 2 minor)
brimo_zero_padded(${PROJECT_VERSION_TWEAK} 4 revision)
set(BRIMO_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${minor}.${revision}")

configure_file(${PROJECT_SOURCE_DIR}/src/brimo_version.h.in
  ${PROJECT_BINARY_DIR}/generated/brimo_version.h @ONLY)
