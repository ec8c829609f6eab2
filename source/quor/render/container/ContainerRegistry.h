// The document's registry of containers that wait for a resource container of the book.
// Contents register under the identifier they wait for and leave when destroyed; when the
// views hear that resources arrived, the registry hands over (once) the containers whose
// identifiers the book now reports attached. Two hash maps under one recursive lock: the
// waiting identifiers with their containers, and every registered container with its
// identifier.
#ifndef QUOR_RENDER_CONTAINER_CONTAINERREGISTRY_H
#define QUOR_RENDER_CONTAINER_CONTAINERREGISTRY_H

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor {

class Container;
class Document;

class ContainerRegistry {
public:
    // Whether the book holds the identifier's resources now.
    typedef std::function<bool(const std::string &)> Availability;

    // Availability from the document's book (isContainerAttached); without a document or
    // book nothing becomes available.
    explicit ContainerRegistry(Document *document);
    ContainerRegistry(Document *document, Availability availability);
    ContainerRegistry(const ContainerRegistry &) = delete;
    ContainerRegistry &operator=(const ContainerRegistry &) = delete;

    Document *getDocument() const { return m_document; }

    // The container waits for the identifier (again, when it was handed over before).
    void addWaiting(Container *container, const std::string &identifier);
    // Forgets the container (a content calls it when destroyed).
    void remove(Container *container);
    // Appends the waiting containers whose identifiers became available, each once, and
    // keeps them as available.
    void attachAvailable(std::vector<Container *> &out);
    // A new canvas over the same graphics context: the available containers are handed
    // over once more by the next attachAvailable, to be prepared again.
    void refresh();
    // Releases every registered container's graphics resources; the entries stay.
    void dropGraphics();

    bool isWaiting(Container *container);
    size_t size();

private:
    struct Entry {
        std::string identifier;
        bool waiting = true;
    };

    Document *m_document;
    Availability m_availability;
    std::recursive_mutex m_lock;
    std::unordered_map<std::string, std::vector<Container *>> m_waiting;
    std::unordered_map<Container *, Entry> m_entries;
};

}  // namespace quor

#endif
