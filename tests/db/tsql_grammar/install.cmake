# Installs the pinned T-SQL grammar (npm package node-sql-parser) into the
# build directory, unless that version is already there.
#   cmake -DNPM=<npm> -DDIR=<directory> -DVERSION=<version> -P install.cmake
set(manifest "${DIR}/node_modules/node-sql-parser/package.json")
if(EXISTS "${manifest}")
  file(READ "${manifest}" text)
  string(JSON installed GET "${text}" version)
  if(installed STREQUAL VERSION)
    return()
  endif()
endif()
if(NOT NPM)
  message(FATAL_ERROR "npm is missing: scripts/install-deps.sh installs nodejs and npm")
endif()
file(MAKE_DIRECTORY "${DIR}")
# A package.json of its own keeps npm from looking for one in the directories above.
file(WRITE "${DIR}/package.json" "{\"name\": \"tabulon-tsql-grammar\", \"private\": true}\n")
execute_process(
  COMMAND "${NPM}" install --prefix "${DIR}" --no-audit --no-fund --ignore-scripts --no-save
          "node-sql-parser@${VERSION}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm could not install node-sql-parser@${VERSION} into ${DIR}")
endif()
