# Installation layout and the Debian package.
#   <prefix>/bin                         erp-client, erp-appserver, erp-admin
#   <prefix>/lib/erp-compras-extras      liberphost and the module libcmp08100 (found by erp-client
#                                        next to its binaries through ../lib/erp-compras-extras)
#   <prefix>/share/erp-compras-extras    reports/, help/
#   <prefix>/share/doc/erp-compras-extras/admin   the administrator's guide
#   /lib/systemd/system                  erp-appserver.service
#   /etc/erp-compras-extras              appserver.ini
include(GNUInstallDirs)
set(ERP_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/erp-compras-extras")
set(ERP_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/erp-compras-extras")

# Installed binaries find their libraries relative to themselves, wherever the prefix is.
foreach(target erp-client erp-appserver erp-admin)
  if(TARGET ${target})
    # --version prints this.
    target_compile_definitions(${target} PRIVATE ERP_VERSION="${PROJECT_VERSION}")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ERP_INSTALL_LIBDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(target liberphost libcmp08100)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${ERP_INSTALL_LIBDIR} NAMELINK_SKIP)
  endif()
endforeach()
foreach(dir reports help)
  if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
    install(DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}/" DESTINATION "${ERP_INSTALL_DATADIR}/${dir}")
  endif()
endforeach()
# System files go to absolute places, as the package installs them; install into a scratch root
# with DESTDIR (DESTDIR=/tmp/root cmake --install build --prefix /usr).
install(FILES "${CMAKE_SOURCE_DIR}/packaging/appserver.ini" DESTINATION /etc/erp-compras-extras)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/erp-appserver.service" DESTINATION /lib/systemd/system)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/admin/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/admin" OPTIONAL)

# The build tree mirrors the installed share folder, so that the client and the tests find the
# help pages and report definitions beside their binaries there too.
add_custom_target(erp_share_data ALL)
foreach(dir reports help)
  if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
    add_custom_command(TARGET erp_share_data POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/${dir}"
              "${CMAKE_BINARY_DIR}/share/erp-compras-extras/${dir}")
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME erp-compras-extras)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Equipe de Compras <compras@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ERP: fornecedores para compras extras (cliente, servidor de aplicação e erp-admin)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Loaded at run time, so dpkg-shlibdeps can't see them: the database drivers of Qt and its SVG image
# plug-in (the application icon).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-ibase, libqt6svg6, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/prerm;${CMAKE_SOURCE_DIR}/packaging/debian/postrm;${CMAKE_SOURCE_DIR}/packaging/debian/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
