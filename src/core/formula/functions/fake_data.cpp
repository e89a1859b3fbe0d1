/*
 * Produces random sample values such as names, e-mail addresses and street addresses. A call to
 * generate maps the kind text to one of the public methods, and these draw words through pick and
 * join them. The word lists are shared by all generators, while each generator draws from its own
 * m_random member. The country list is computed from ICU region data on first use; the other lists
 * are written out here.
 */
#include "core/formula/functions/fake_data.h"

#include "core/datetime/date_locale.h"

#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/strenum.h>

namespace qv {

namespace {

const QStringList &firstNames()
{
    // Built on the first call and kept until the program ends, which is what lets pick return
    // references into it. The other lists work the same way. A word entered twice would be drawn
    // twice as often.
    static const QStringList words = {
        "Ada",    "Alan",  "Alice", "Amara", "Anna",  "Arjun", "Ben",    "Carla",  "Chen",  "Clara",
        "Daniel", "Diego", "Elena", "Emil",  "Emma",  "Farah", "Felix",  "Grace",  "Hana",  "Hugo",
        "Ines",   "Isaac", "Jamal", "Jonas", "Julia", "Kai",   "Kenji",  "Laila",  "Leo",   "Lina",
        "Lucas",  "Maya",  "Mateo", "Mia",   "Nadia", "Noah",  "Olivia", "Omar",   "Paula", "Priya",
        "Rafael", "Rosa",  "Sam",   "Sara",  "Sofia", "Theo",  "Uma",    "Victor", "Yara",  "Zoe",
    };
    return words;
}

const QStringList &lastNames()
{
    static const QStringList words = {
        "Abbott", "Alvarez", "Baker",  "Berg",   "Brooks", "Carter", "Costa",    "Dahl",  "Diaz",   "Ellis",
        "Evans",  "Fischer", "Ford",   "Garcia", "Gray",   "Hayes",  "Holm",     "Ito",   "Jensen", "Khan",
        "Klein",  "Lang",    "Lopez",  "Marsh",  "Meyer",  "Moreau", "Nakamura", "Novak", "Okafor", "Olsen",
        "Park",   "Patel",   "Quinn",  "Reed",   "Rossi",  "Santos", "Schmidt",  "Silva", "Stone",  "Tanaka",
        "Torres", "Vance",   "Wagner", "Walsh",  "Weber",  "Wong",   "Young",    "Zhang",
    };
    return words;
}

const QStringList &emailDomains()
{
    // Keep to reserved domains here: the local part is built from common names, so with a real
    // domain a result could be somebody's actual address.
    static const QStringList words = {"example.com", "example.org", "example.net"};
    return words;
}

const QStringList &streetNames()
{
    static const QStringList words = {
        "Oak",  "Maple",   "Cedar",  "Pine",   "Elm",    "Birch",  "Willow",   "Chestnut",
        "Lake", "Hill",    "River",  "Park",   "Meadow", "Sunset", "Highland", "Church",
        "Mill", "Station", "Garden", "Forest", "Spring", "Harbor", "Orchard",  "Valley",
    };
    return words;
}

const QStringList &streetKinds()
{
    static const QStringList words = {"Street", "Avenue", "Road",  "Lane",      "Drive",
                                      "Way",    "Court",  "Place", "Boulevard", "Terrace"};
    return words;
}

const QStringList &jobs()
{
    static const QStringList words = {
        "Accountant",
        "Architect",
        "Baker",
        "Carpenter",
        "Chef",
        "Civil Engineer",
        "Data Analyst",
        "Dentist",
        "Electrician",
        "Farmer",
        "Firefighter",
        "Graphic Designer",
        "Journalist",
        "Lawyer",
        "Librarian",
        "Mechanic",
        "Nurse",
        "Pharmacist",
        "Photographer",
        "Physician",
        "Pilot",
        "Plumber",
        "Project Manager",
        "Sales Representative",
        "Software Developer",
        "Teacher",
        "Translator",
        "Veterinarian",
        "Web Designer",
        "Marketing Manager",
        "Research Scientist",
        "Social Worker",
    };
    return words;
}

const QStringList &colors()
{
    static const QStringList words = {
        "red",       "green", "blue",    "yellow", "orange", "purple", "pink",     "brown",   "black",  "white",
        "gray",      "cyan",  "magenta", "teal",   "navy",   "maroon", "olive",    "lime",    "indigo", "violet",
        "turquoise", "gold",  "silver",  "beige",  "coral",  "salmon", "lavender", "crimson",
    };
    return words;
}

const QStringList &animals()
{
    static const QStringList words = {
        "cat",   "dog",   "horse",   "cow",      "sheep",    "goat",    "pig",   "rabbit", "fox",      "wolf",
        "bear",  "deer",  "lion",    "tiger",    "elephant", "giraffe", "zebra", "monkey", "kangaroo", "koala",
        "panda", "otter", "beaver",  "squirrel", "hedgehog", "owl",     "eagle", "parrot", "penguin",  "dolphin",
        "whale", "shark", "octopus", "turtle",   "frog",     "lizard",  "camel", "llama",
    };
    return words;
}

// English names of the world's territories, in region-code order.
const QStringList &countries()
{
    // The lambda runs once, when the list is first needed, so the region data is not walked again
    // for each draw.
    static const QStringList words = [] {
        QStringList list;
        UErrorCode status = U_ZERO_ERROR;
        // The enumeration belongs to the caller, hence the unique_ptr. A failed call leaves an
        // error in status, and the loop below is then not entered.
        std::unique_ptr<icu::StringEnumeration> regions(icu::Region::getAvailable(URGN_TERRITORY, status));
        const icu::Locale english("en", "US");
        while (U_SUCCESS(status) && regions) {
            // A null code marks the end of the enumeration.
            const char *code = regions->next(nullptr, status);
            if (!code || U_FAILURE(status))
                break;
            icu::UnicodeString name;
            // A locale with a region but no language is enough to look up the region's name: code
            // "FR" gives "France".
            icu::Locale("", code).getDisplayCountry(english, name);
            const QString text = fromUnicodeString(name);
            // Codes without an English name come back as the code itself.
            if (!text.isEmpty() && text != QLatin1String(code))
                list.push_back(text);
        }
        // Keeps the list from being empty when no region data is available, because pick needs at
        // least one word to choose from.
        if (list.isEmpty())
            list = {"France", "Japan", "Brazil", "Canada", "Kenya", "Norway"};
        return list;
    }();
    return words;
}

} // namespace

FakeDataGenerator::FakeDataGenerator(RandomGenerator random) : m_random(random) { }

// The list must not be empty, as there would be no valid index to draw. The result refers to an
// element of the list, so the list has to outlive it; the static lists above do.
const QString &FakeDataGenerator::pick(const QStringList &words)
{
    return words[static_cast<qsizetype>(m_random.nextBelow(static_cast<std::uint64_t>(words.size())))];
}

std::optional<QString> FakeDataGenerator::generate(const QString &kind)
{
    if (kind == u"email")
        return email();
    if (kind == u"name")
        return name();
    if (kind == u"country")
        return country();
    if (kind == u"address")
        return address();
    if (kind == u"job")
        return job();
    if (kind == u"color")
        return color();
    if (kind == u"animal")
        return animal();
    // Nothing has been drawn at this point, so an unknown kind leaves the random state as it was.
    return std::nullopt;
}

QString FakeDataGenerator::email()
{
    // The lists hold capitalised names, so both name parts are lowered for the address.
    QString local = pick(firstNames()).toLower();
    // Chooses one of three shapes for the local part, for example "ada.berg", "ada_berg42" with a
    // number from 0 to 99, or "ada512" with a number from 0 to 999. The numbers are not padded
    // with zeros.
    switch (m_random.nextBelow(3)) {
    case 0: local += u'.' + pick(lastNames()).toLower(); break;
    case 1: local += u'_' + pick(lastNames()).toLower() + QString::number(m_random.nextBelow(100)); break;
    default: local += QString::number(m_random.nextBelow(1000)); break;
    }
    return local + u'@' + pick(emailDomains());
}

QString FakeDataGenerator::name()
{
    // Drawn in its own statement so that the first name comes before the last name in the random
    // sequence; within one expression the order of the two draws would not be fixed.
    const QString first = pick(firstNames());
    return first + u' ' + pick(lastNames());
}

QString FakeDataGenerator::country()
{
    return pick(countries());
}

QString FakeDataGenerator::address()
{
    // House numbers run from 1 to 9999: the draw gives 0 to 9998 and the added 1 rules out number
    // 0. Number, street and kind are drawn in that order, each in a separate statement, for the
    // same reason as in name().
    const QString number = QString::number(m_random.nextBelow(9999) + 1);
    const QString street = pick(streetNames());
    return number + u' ' + street + u' ' + pick(streetKinds());
}

QString FakeDataGenerator::job()
{
    return pick(jobs());
}

QString FakeDataGenerator::color()
{
    return pick(colors());
}

QString FakeDataGenerator::animal()
{
    return pick(animals());
}

} // namespace qv
