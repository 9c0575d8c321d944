# Build settings a maintainer may change.

# USB vendor ID of the device, four hex digits. The default is a placeholder:
# a real build must set the maker's vendor ID.
set(TAVRIN_VENDOR_ID "FFFF" CACHE STRING "USB vendor ID of the Tavrin (4 hex digits)")

# The firmware image the executable carries, and its version. The file
# version a.b.c.d states the image: b its minor number, c its packed date
# (bits 15-9 year within the century, 8-5 month, 4-0 day).
set(TAVRIN_IMAGE_FILE "${CMAKE_SOURCE_DIR}/res/firmware/tavrin-1.0.131025.bin"
    CACHE FILEPATH "Firmware image carried as RC_HDIMAGE")
set(TAVRIN_VERSION_MAJOR 1 CACHE STRING "File version, first number")
set(TAVRIN_IMAGE_MINOR 0 CACHE STRING "Carried image's minor number (file version, second number)")
set(TAVRIN_IMAGE_DATE 7001 CACHE STRING "Carried image's packed date (file version, third number)")
set(TAVRIN_VERSION_BUILD 30772 CACHE STRING "File version, fourth number")
set(TAVRIN_PRODUCT_VERSION_SUFFIX "150139" CACHE STRING "Last group of the product-version text")
