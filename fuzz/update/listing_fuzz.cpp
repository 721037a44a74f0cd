#include <update/version_api.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string body(reinterpret_cast<const char*>(data), size);
    auto result = update::decode_version_listing({200, body});
    if (!result) (void)result.error().to_string();
    (void)update::error_for_response({429, body});
    update::VersionResponse record;
    if (!update::from_json_text(body, record)) (void)update::to_json_text(record);
    return 0;
}
