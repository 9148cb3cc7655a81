# Writes OUT, the definitions of sp::BuildInfo, from the git checkout at SOURCE_DIR: the short
# commit (with "-modified" when tracked files differ from it) and the commit's date, so two
# builds of one commit say the same. Rewritten only when the text changes, so an unchanged
# checkout rebuilds nothing.
set(commit "unknown")
set(date "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%h%n%cs
                  OUTPUT_VARIABLE log RESULT_VARIABLE log_status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(log_status EQUAL 0 AND log MATCHES "^([0-9a-f]+)\n([0-9-]+)$")
    set(commit "${CMAKE_MATCH_1}")
    set(date "${CMAKE_MATCH_2}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff-index --quiet HEAD --
                    RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      string(APPEND commit "-modified")
    endif()
  endif()
endif()
set(text "// Written by cmake/BuildInfo.cmake at build time.
#include \"core/base/buildinfo.h\"

namespace sp {

QString BuildInfo::commit()
{
    return QStringLiteral(\"${commit}\");
}

QString BuildInfo::date()
{
    return QStringLiteral(\"${date}\");
}

QString BuildInfo::versionLine(const QString &version)
{
    return version + QStringLiteral(\" (commit \") + commit() + QStringLiteral(\", \") + date() +
           QLatin1Char(')');
}

} // namespace sp
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
