# Generated resource inputs: the version header that both the resource script
# and the C++ code include, and (off Windows) the image bytes embedded as data.
set(TAVRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# --- version numbers -------------------------------------------------------

foreach(number TAVRIN_VERSION_MAJOR TAVRIN_IMAGE_MINOR TAVRIN_IMAGE_DATE TAVRIN_VERSION_BUILD)
    if(NOT "${${number}}" MATCHES "^[0-9]+$" OR "${${number}}" GREATER 65535)
        message(FATAL_ERROR "${number}=\"${${number}}\": a file-version number is 0 to 65535")
    endif()
endforeach()
# The minor number also travels in the firmware version word, in 8 bits.
if(TAVRIN_IMAGE_MINOR GREATER 255)
    message(FATAL_ERROR "TAVRIN_IMAGE_MINOR=${TAVRIN_IMAGE_MINOR}: a firmware minor number is 0 to 255")
endif()
if(NOT TAVRIN_PRODUCT_VERSION_SUFFIX MATCHES "^[0-9]+$")
    message(FATAL_ERROR "TAVRIN_PRODUCT_VERSION_SUFFIX=\"${TAVRIN_PRODUCT_VERSION_SUFFIX}\": "
                        "digits expected")
endif()

# The packed date: bits 15-9 year within the century, 8-5 month, 4-0 day.
math(EXPR _tavrin_year "${TAVRIN_IMAGE_DATE} >> 9")
math(EXPR _tavrin_month "(${TAVRIN_IMAGE_DATE} >> 5) & 15")
math(EXPR _tavrin_day "${TAVRIN_IMAGE_DATE} & 31")
if(_tavrin_year GREATER 99 OR _tavrin_month LESS 1 OR _tavrin_month GREATER 12
   OR _tavrin_day LESS 1)
    message(FATAL_ERROR "TAVRIN_IMAGE_DATE=${TAVRIN_IMAGE_DATE} is not a packed date "
                        "(year ${_tavrin_year}, month ${_tavrin_month}, day ${_tavrin_day}); "
                        "it is year * 512 + month * 32 + day with year 0 to 99")
endif()
set(_tavrin_date_text "")
foreach(part _tavrin_year _tavrin_month _tavrin_day)
    if(${part} LESS 10)
        string(APPEND _tavrin_date_text "0")
    endif()
    string(APPEND _tavrin_date_text "${${part}}")
endforeach()

set(TAVRIN_FILE_VERSION_TEXT
    "${TAVRIN_VERSION_MAJOR}.${TAVRIN_IMAGE_MINOR}.${TAVRIN_IMAGE_DATE}.${TAVRIN_VERSION_BUILD}")
set(TAVRIN_PRODUCT_VERSION_TEXT
    "${TAVRIN_VERSION_MAJOR}.${TAVRIN_IMAGE_MINOR}.${_tavrin_date_text}.${TAVRIN_PRODUCT_VERSION_SUFFIX}")

# --- the carried image ---------------------------------------------------------

file(TO_CMAKE_PATH "${TAVRIN_IMAGE_FILE}" _tavrin_image)
if(NOT IS_ABSOLUTE "${_tavrin_image}")
    get_filename_component(_tavrin_image "${_tavrin_image}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
endif()
if(NOT EXISTS "${_tavrin_image}" OR IS_DIRECTORY "${_tavrin_image}")
    message(FATAL_ERROR "TAVRIN_IMAGE_FILE: no firmware image at ${_tavrin_image}")
endif()
if(_tavrin_image MATCHES "[\"\\]")
    message(FATAL_ERROR "TAVRIN_IMAGE_FILE: the path must not hold quotes or backslashes")
endif()
file(SIZE "${_tavrin_image}" TAVRIN_IMAGE_SIZE)
if(TAVRIN_IMAGE_SIZE EQUAL 0)
    message(FATAL_ERROR "TAVRIN_IMAGE_FILE: ${_tavrin_image} is empty")
endif()

# Build systems track the headers a resource script includes, not the files it
# embeds. So each embedded file reconfigures when it changes, and its digest
# goes into the generated header, which rebuilds the script.
set(TAVRIN_EMBEDDED_FILE_DIGESTS "")
foreach(embedded "${_tavrin_image}" "${CMAKE_SOURCE_DIR}/res/tavrin.ico"
                 "${CMAKE_SOURCE_DIR}/res/tavrin.manifest")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${embedded}")
    file(SHA256 "${embedded}" _tavrin_digest)
    get_filename_component(_tavrin_name "${embedded}" NAME)
    string(APPEND TAVRIN_EMBEDDED_FILE_DIGESTS "   ${_tavrin_digest} ${_tavrin_name}\n")
endforeach()

# Images of this project's own layout state their version: it must be the one
# the version record announces, or the program's version policy misjudges it.
file(READ "${_tavrin_image}" _tavrin_header LIMIT 8 HEX)
if(_tavrin_header MATCHES "^54564657(..)(..)(..)(..)$")  # "TVFW", then the LE version word
    math(EXPR _tavrin_stated "(${TAVRIN_IMAGE_MINOR} << 16) | ${TAVRIN_IMAGE_DATE}")
    math(EXPR _tavrin_found "0x${CMAKE_MATCH_3}${CMAKE_MATCH_2}${CMAKE_MATCH_1}")
    if(NOT _tavrin_stated EQUAL _tavrin_found)
        math(EXPR _tavrin_found "${_tavrin_found}" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR _tavrin_stated "${_tavrin_stated}" OUTPUT_FORMAT HEXADECIMAL)
        message(WARNING "${_tavrin_image} holds minor/date ${_tavrin_found}, but "
                        "TAVRIN_IMAGE_MINOR/TAVRIN_IMAGE_DATE state ${_tavrin_stated}")
    endif()
endif()

set(TAVRIN_IMAGE_PATH "${_tavrin_image}")
file(SHA256 "${_tavrin_image}" TAVRIN_IMAGE_SHA256)
configure_file("${CMAKE_SOURCE_DIR}/res/version_info.h.in"
               "${TAVRIN_GENERATED_DIR}/res/version_info.h" @ONLY)

# --- per platform -----------------------------------------------------------

if(WIN32)
    # The resource script, linked into TavrinUpgrade.exe and the Windows tests.
    enable_language(RC)
    set(TAVRIN_RESOURCE_SCRIPT "${CMAKE_SOURCE_DIR}/res/tavrin.rc")
    # TavrinQuery.exe's: its version record alone.
    set(TAVRIN_QUERY_RESOURCE_SCRIPT "${CMAKE_SOURCE_DIR}/res/tavrin_query.rc")
    # windres searches these for the included headers and for the icon and
    # manifest files the script names.
    add_compile_options("$<$<COMPILE_LANGUAGE:RC>:-I${CMAKE_SOURCE_DIR}>"
                        "$<$<COMPILE_LANGUAGE:RC>:-I${TAVRIN_GENERATED_DIR}>")
else()
    # The same image bytes for the Linux build, as an array that
    # platform/posix/embedded_resources.cpp includes. A zero byte follows the
    # image so the array is never empty.
    file(READ "${_tavrin_image}" _tavrin_hex HEX)
    string(REGEX REPLACE "(................................)" "\\1\n" _tavrin_hex "${_tavrin_hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _tavrin_bytes "${_tavrin_hex}")
    file(CONFIGURE OUTPUT "${TAVRIN_GENERATED_DIR}/res/embedded_image.inc" @ONLY CONTENT
"// Generated by cmake/Resources.cmake from ${_tavrin_image}: do not edit.
// clang-format off
constexpr std::size_t kEmbeddedImageSize = ${TAVRIN_IMAGE_SIZE};
alignas(8) const unsigned char kEmbeddedImageBytes[kEmbeddedImageSize + 1] = {
${_tavrin_bytes}0x00};
")
endif()
