# Libraries the core needs beyond Qt Core and Network.

# The keychain store keeps its items in the Secret Service through QtKeychain.
find_package(Qt6Keychain REQUIRED)
target_link_libraries(tavlo_core PRIVATE Qt6Keychain::Qt6Keychain)

# The update checker verifies Ed25519 signatures with libsodium.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
target_link_libraries(tavlo_core PRIVATE PkgConfig::SODIUM)
