/*
 * Walks a ZIP archive from front to back through libarchive, handing out entry headers and
 * decompressed bytes. A table of function pointers is filled once per process, and opening a
 * reader stops with its error if that fails, so later calls use the table unchecked. The opened
 * reader owns one libarchive handle that carries the position: next() moves it to an entry, and
 * read_data() then drains that entry. Outside Windows, open(), next() and read_data() each put the
 * thread into a UTF-8 character type until they return. Negative libarchive statuses become an
 * Error carrying the library's own text where there is one.
 */
#include <zip/reader.h>

#include <archive.h>
#include <archive_entry.h>
#include <dynlib/library.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace platform::zip {
namespace {

#ifdef _WIN32
// Names come through the wide API there (converted from the entry's own charset), so the thread's
// locale does not matter.
class Utf8Locale {
public:
    Utf8Locale() {}
};

// Returns nothing for text that is not valid UTF-16, such as a lone surrogate, because
// WC_ERR_INVALID_CHARS makes the conversion fail rather than substitute a character.
std::optional<std::string> utf8_of(const wchar_t* wide)
{
    // A length of -1 converts up to and including the terminator, so L"ab" gives a size of 3 and
    // the result is cut back to 2 characters below.
    int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out.data(), size, nullptr, nullptr) != size)
        return std::nullopt;
    out.pop_back();  // the terminator counted in `size`
    return out;
}
#else
// libarchive converts entry names through the thread's character type; in the "C" locale UTF-8
// names come back null. Switch only this thread, only while the reader runs.
class Utf8Locale {
public:
    Utf8Locale()
    {
        // Created once and kept for the life of the process, since any thread may be using it. If
        // the system lacks this locale, the thread's own stays in force and the destructor has
        // nothing to restore.
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8Locale()
    {
        if (previous_) uselocale(previous_);
    }
    // A copy would restore the previous locale a second time, possibly after the thread had moved
    // on to another.
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};
#endif

// libarchive and the compression and XML libraries behind it are loaded when the first archive is
// opened, not by the loader at start-up. Typed from archive.h, so every call is checked against it.
struct Archive {
    decltype(&::archive_read_new) archive_read_new = nullptr;
    decltype(&::archive_read_free) archive_read_free = nullptr;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable = nullptr;
#ifdef _WIN32
    decltype(&::archive_read_open_filename_w) archive_read_open_filename_w = nullptr;
    decltype(&::archive_entry_pathname_w) archive_entry_pathname_w = nullptr;
#else
    decltype(&::archive_read_open_filename) archive_read_open_filename = nullptr;
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8 = nullptr;
    decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
#endif
    decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
    decltype(&::archive_read_data) archive_read_data = nullptr;
    decltype(&::archive_error_string) archive_error_string = nullptr;
    decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
};

const Result<Archive>& loaded()
{
    // The outcome is kept either way: a failed load is not tried again, and each later open()
    // reports the same error.
    static const Result<Archive> table = dynlib::load<Archive>(
        {"libarchive.so.13", "libarchive.13.dylib", "libarchive-13.dll"},
        [](const dynlib::Library& library, Archive& out) {
// The same token names the member and the library symbol, so members of Archive must be spelled
// exactly as in archive.h.
#define TW_BIND(symbol) TW_DYNLIB_BIND(library, out.symbol, symbol)
            return dynlib::first_error({TW_BIND(archive_read_new), TW_BIND(archive_read_free),
                                        TW_BIND(archive_read_support_format_zip_seekable),
#ifdef _WIN32
                                        TW_BIND(archive_read_open_filename_w), TW_BIND(archive_entry_pathname_w),
#else
                                        TW_BIND(archive_read_open_filename), TW_BIND(archive_entry_pathname_utf8),
                                        TW_BIND(archive_entry_pathname),
#endif
                                        TW_BIND(archive_read_next_header), TW_BIND(archive_read_data),
                                        TW_BIND(archive_error_string), TW_BIND(archive_entry_filetype)});
#undef TW_BIND
        });
    return table;
}

// Only once loaded() succeeded, which opening a Reader checks.
const Archive& api() { return *loaded(); }

// The library's text can be null or empty; the fallback then keeps the message from being blank.
Error error_of(archive* a, const char* fallback)
{
    const char* text = api().archive_error_string(a);
    return Error{text && *text ? text : fallback};
}

}  // namespace

struct Reader::Impl {
    archive* handle = nullptr;
    ~Impl()
    {
        if (handle) api().archive_read_free(handle);
    }
};

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
// Defaulted here rather than in the header because deleting Impl needs its complete type.
Reader::~Reader() = default;

Result<Reader> Reader::open(const std::filesystem::path& path)
{
    if (!loaded()) return loaded().error();
    Utf8Locale locale;
    // Owns the handle from here on, so each early return below frees it.
    auto impl = std::make_unique<Impl>();
    impl->handle = api().archive_read_new();
    if (!impl->handle) return Error{"cannot allocate a ZIP reader"};
    // The seekable reader reads the central directory, so a truncated archive fails instead of being
    // read as a stream up to where it breaks.
    if (api().archive_read_support_format_zip_seekable(impl->handle) < 0)
        return error_of(impl->handle, "ZIP reader unavailable");
#ifdef _WIN32
    int opened = api().archive_read_open_filename_w(impl->handle, path.c_str(), 64 * 1024);
#else
    int opened = api().archive_read_open_filename(impl->handle, path.c_str(), 64 * 1024);
#endif
    if (opened < 0) return error_of(impl->handle, "not a valid ZIP archive");
    return Reader(std::move(impl));
}

Result<std::optional<Entry>> Reader::next()
{
    Utf8Locale locale;
    archive_entry* entry = nullptr;
    // Also skips whatever is left unread of the previous entry. The entry belongs to the handle
    // and is reused by the next call, which is why the name is copied out.
    int status = api().archive_read_next_header(impl_->handle, &entry);
    if (status == ARCHIVE_EOF) return std::optional<Entry>();
    // ARCHIVE_WARN is negative too, so a mere warning ends up here, while ARCHIVE_EOF is positive
    // and had to be tested separately.
    if (status < 0 || !entry) return error_of(impl_->handle, "cannot read ZIP entry");
#ifdef _WIN32
    const wchar_t* wide = api().archive_entry_pathname_w(entry);
    std::optional<std::string> name = wide ? utf8_of(wide) : std::nullopt;
    if (!name) return Error{"ZIP entry name cannot be decoded"};
    Entry out{std::move(*name), EntryType::Other};
#else
    const char* name = api().archive_entry_pathname_utf8(entry);
    if (!name) name = api().archive_entry_pathname(entry);
    if (!name) return Error{"ZIP entry name cannot be decoded"};
    Entry out{name, EntryType::Other};
#endif
    switch (api().archive_entry_filetype(entry)) {
    case AE_IFREG:
        out.type = EntryType::File;
        break;
    case AE_IFDIR:
        out.type = EntryType::Directory;
        break;
    case AE_IFLNK:
        out.type = EntryType::Symlink;
        break;
    default:
        break;
    }
    return std::optional<Entry>(std::move(out));
}

// An error can arrive after earlier chunks have reached `sink`, so what it received is complete
// only once this returns success.
Result<void> Reader::read_data(const std::function<Result<void>(std::span<const std::byte>)>& sink)
{
    Utf8Locale locale;
    // Reused for each chunk: `sink` must copy whatever it wants to keep beyond its own call.
    std::byte buffer[64 * 1024];
    while (true) {
        // An entry of 150,000 bytes arrives as 65,536, 65,536 and 18,928, then 0 ends the loop; an
        // empty entry never calls `sink`.
        la_ssize_t n = api().archive_read_data(impl_->handle, buffer, sizeof buffer);
        if (n < 0) return error_of(impl_->handle, "cannot read ZIP entry data");
        if (n == 0) return {};
        if (Result<void> taken = sink(std::span<const std::byte>(buffer, static_cast<std::size_t>(n))); !taken.ok())
            return taken;
    }
}

}  // namespace platform::zip
