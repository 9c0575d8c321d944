# Generated resource inputs: the version header that both the resource script
# and the C++ code include, and (off Windows) the image bytes embedded as data.
set(TAVRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
