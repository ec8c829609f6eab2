// quor_bundlemaker <bundle> <name>=<file>...
// Writes the renderer's resource bundle: a binary container with one external resource per
// argument, named by its symbol, whose data (the file's bytes) is a raw media entity under
// the symbol of its location.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "BinaryContainerWriter.h"

namespace {

// Packs files into one bundle for the renderer. For each argument, main checks the name, reads the
// file and adds two entities to the writer: a small struct describing the resource and the file's
// raw bytes. The bundle is built and written only after every argument has succeeded, so an
// earlier error leaves an existing bundle as it was. The exit code is 2 for bad arguments and 1
// for a failure to read, encode or write.
typedef quorsdk::BinaryContainerWriter::Bytes Bytes;

bool readFile(const std::string &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream buffer iterators take every byte, whitespace included, where formatted input would
    // skip it. An empty file gives an empty result and counts as read.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    // Written beside the target and renamed, so that a failed run leaves no half bundle.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings out a write error before the rename. A failed open or write leaves
        // the stream in a failed state too, so this one test covers all three. The stream then
        // closes at the end of the block.
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

iERR writeResource(ION_WRITER *w, quorsdk::SymbolID name, const std::string &location)
{
    ION_STRING text;
    text.length = static_cast<SIZE>(location.size());
    // The string struct only borrows the characters, so location must stay alive and unchanged
    // until the write is done. The cast is needed because its field is not const.
    text.value = reinterpret_cast<BYTE *>(const_cast<char *>(location.data()));
    iERR err = ion_writer_start_container(w, tid_STRUCT);
    // After the first error the remaining calls are skipped, and that error is what the caller
    // gets.
    if (!err) err = ion_writer_write_field_sid(w, quorsdk::kSym_resource_name);
    if (!err) err = ion_writer_write_symbol_sid(w, name);
    if (!err) err = ion_writer_write_field_sid(w, quorsdk::kSym_location);
    if (!err) err = ion_writer_write_string(w, &text);
    if (!err) err = ion_writer_finish_container(w);
    return err;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <bundle> <name>=<file>...\n", argv[0]);
        return 2;
    }
    quorsdk::BinaryContainerWriter writer("res");
    std::set<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        // The first '=' splits the argument, so a path may contain more of them: a=b=c names a and
        // reads b=c. An empty name or an empty path is refused.
        if (equals == 0 || equals == std::string::npos || equals + 1 == argument.size()) {
            std::fprintf(stderr, "ERROR:  not <name>=<file>: %s\n", argv[i]);
            return 2;
        }
        const std::string name = argument.substr(0, equals);
        const std::string file = argument.substr(equals + 1);
        if (!names.insert(name).second) {
            std::fprintf(stderr, "ERROR:  %s is given twice\n", name.c_str());
            return 2;
        }
        Bytes data;
        if (!readFile(file, data)) {
            std::fprintf(stderr, "ERROR:  cannot read %s\n", file.c_str());
            return 1;
        }
        // This text links the two entities: it is written as the resource's location, and its
        // symbol is the id of the raw data. For a name x both use x.data.
        const std::string location = name + ".data";
        const quorsdk::SymbolID id = writer.symbol(name);
        const quorsdk::SymbolID dataId = writer.symbol(location);
        Bytes resource;
        if (!quorsdk::BinaryContainerWriter::ionBytes(
                [&](ION_WRITER *w) { return writeResource(w, id, location); }, resource)) {
            std::fprintf(stderr, "ERROR:  cannot write the resource %s\n", name.c_str());
            return 1;
        }
        writer.addEntity(static_cast<uint32_t>(id), quorsdk::kSym_external_resource, resource);
        writer.addEntity(static_cast<uint32_t>(dataId), quorsdk::kSym_bcRawMedia, data);
    }
    Bytes bundle;
    if (!writer.build(bundle) || !writeFile(argv[1], bundle)) {
        std::fprintf(stderr, "ERROR:  cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
