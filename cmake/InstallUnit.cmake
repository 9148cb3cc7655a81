# Run at install time: writes the sync service with the stockpilot-cli of the prefix it is
# installed into (`cmake --install --prefix DIR` decides that only now). SP_UNIT_IN and
# SP_BINDIR come from the install(CODE) before it.
file(READ "${SP_UNIT_IN}" unit)
string(REPLACE "@SP_UNIT_CLI@" "${CMAKE_INSTALL_PREFIX}/${SP_BINDIR}/stockpilot-cli" unit "${unit}")
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
message(STATUS "Installing: ${dir}/stockpilot-sync@.service")
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/stockpilot-sync@.service" "${unit}")
