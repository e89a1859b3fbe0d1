/*
 * Prints the five service hosts in force, one labelled line each, or fails with the message of the
 * HostError that refused them.
 */
#include "command.h"

#include "services/hosts.h"

namespace qv::dev {
namespace {

int hostsCommand(const QStringList &args)
{
    if (!args.isEmpty())
        return fail(QStringLiteral("hosts takes no arguments"));
    try {
        // Fetched inside the try, so a refusal becomes the command's failure and no partial list
        // is printed.
        const Hosts &h = hosts();
        out(QStringLiteral("backend %1\nidentity %2\nshare %3\nimage %4\ncommunity %5\n")
                .arg(h.backendUrl, h.identityUrl, h.shareUrl, h.imageUrl, h.communityUrl));
        return 0;
    } catch (const HostError &e) {
        return fail(e.message());
    }
}

} // namespace

QV_DEV_COMMAND("hosts", "qv-dev hosts",
               "the backend, identity, share, image and community hosts in force, or the refusal of a bad one",
               hostsCommand);

} // namespace qv::dev
