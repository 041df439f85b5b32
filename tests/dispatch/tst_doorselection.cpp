// The doors a command or the window chooses: by name patterns and by groups, and what is said
// of a choice that chose none.

#include "dispatch/doorselection.h"

#include <QTest>

using namespace lanvor;

namespace {

// Checks which doors of a small fixed list a DoorSelection picks, and what it says of the choices
// that picked none. Each row of choosesDoors_data gives the choices, the door names expected and
// the messages expected, and choosesDoors builds a fresh selection from it. chooses() has to see
// the doors before unmatched() and groups() are asked, since neither is handed a list of doors,
// yet both name what the site has. The helper builds a door directly, so a group keeps the
// spelling it is given here.
SiteDoor door(const QString &name, const QStringList &groups)
{
    SiteDoor door;
    door.name = name;
    door.groups = groups;
    return door;
}

// In the order of a file; Yard is in no group, and a door made elsewhere than from a file may
// spell a group in capitals.
const QList<SiteDoor> Doors{
    door("Hall", {"north", "lobby"}),
    door("Hallway", {"north"}),
    door("Stairs", {"South"}),
    door("Yard", {}),
};

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data, so the two must be renamed
// together or QFETCH finds no row.
class TestDoorSelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choosesDoors_data()
    {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("unmatched");

        // Chosen
        QTest::newRow("no choices: every door")
            << QStringList{} << QStringList{"Hall", "Hallway", "Stairs", "Yard"} << QStringList{};
        QTest::newRow("a pattern, case aside")
            << QStringList{"hall*"} << QStringList{"Hall", "Hallway"} << QStringList{};
        // The pattern is held to both ends of the name: 'Hall' leaves out Hallway, which takes
        // 'hall*'.
        QTest::newRow("a pattern is the whole name")
            << QStringList{"Hall"} << QStringList{"Hall"} << QStringList{};
        QTest::newRow("a group, case aside")
            << QStringList{"@NORTH"} << QStringList{"Hall", "Hallway"} << QStringList{};
        QTest::newRow("a group spelt in capitals by its door")
            << QStringList{"@south"} << QStringList{"Stairs"} << QStringList{};
        // The names come in the order of Doors, not of the choices: Yard is chosen first and
        // listed last.
        QTest::newRow("patterns and groups: a door any of them chooses")
            << QStringList{"Yard", "@lobby", "@south"} << QStringList{"Hall", "Stairs", "Yard"}
            << QStringList{};
        // Without '@' a choice is compared with door names only; it does not fall back to the
        // group north, though two doors are in it.
        QTest::newRow("a group's name is no pattern")
            << QStringList{"north"} << QStringList{}
            << QStringList{"--only 'north' matches no door; the nearest: 'Yard', 'Hall', "
                           "'Stairs'"};
        // Unmatched, each said in the order given
        QTest::newRow("an unknown group, with the groups there are")
            << QStringList{"@nrth"} << QStringList{}
            << QStringList{"--only '@nrth': no such group; the groups: lobby, north, south"};
        QTest::newRow("a group's name with a wildcard is no group")
            << QStringList{"@n*"} << QStringList{}
            << QStringList{"--only '@n*': no such group; the groups: lobby, north, south"};
        // A bare '@' is a group choice with an empty name, not a way to say every group.
        QTest::newRow("'@' alone") << QStringList{"@"} << QStringList{}
                                   << QStringList{"--only '@': no such group; the groups: lobby, "
                                                  "north, south"};
        // A choice that fails does not undo the others: '@north' still picks its two doors and
        // gets no message, while 'Hal' and '@west' get one each.
        QTest::newRow("a pattern and a group both choose none, one chooses some")
            << QStringList{"Hal", "@north", "@west"} << QStringList{"Hall", "Hallway"}
            << QStringList{"--only 'Hal' matches no door; the nearest: 'Hall', 'Yard', "
                           "'Hallway'",
                           "--only '@west': no such group; the groups: lobby, north, south"};
    }

    void choosesDoors()
    {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, unmatched);
        DoorSelection selection(choices);
        QCOMPARE(selection.choices(), choices);
        QCOMPARE(selection.isEmpty(), choices.isEmpty());
        QStringList got;
        for (const SiteDoor &each : Doors) {
            if (selection.chooses(each))
                got.append(each.name);
        }
        QCOMPARE(got, chosen);
        QCOMPARE(selection.unmatched(QStringLiteral("--only")), unmatched);
        // The same for every row, as doors that were not chosen count too. Hall's north and lobby,
        // Hallway's north and Stairs' South come out in small letters, once each and sorted.
        QCOMPARE(selection.groups(), (QStringList{"lobby", "north", "south"}));
    }

    // A site without groups says so rather than list none; the option is named as given.
    void aSiteWithoutGroups()
    {
        DoorSelection selection({"@north"});
        QVERIFY(!selection.chooses(door("Hall", {})));
        QCOMPARE(selection.groups(), QStringList());
        QCOMPARE(selection.unmatched(QStringLiteral("takeover --only")),
                 QStringList{"takeover --only '@north': no such group; the site has no groups"});
    }

    void groupNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("good");
        QTest::newRow("letters") << "north" << true;
        QTest::newRow("digits, '-' and '_'") << "b-2_x" << true;
        // Rules out a check for A to Z alone: a letter is whatever Unicode calls one.
        QTest::newRow("letters of any script") << "北楼" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a space") << "north wing" << false;
        QTest::newRow("a dot") << "a.b" << false;
        // No group name can hold a '*', which is why '@n*' above is an unknown group and not a
        // pattern over groups.
        QTest::newRow("a wildcard") << "n*" << false;
        // The '@' marks a group in a choice and is not part of the name.
        QTest::newRow("its '@'") << "@north" << false;
    }

    void groupNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, good);
        QCOMPARE(isGroupName(name), good);
    }
};

QTEST_GUILESS_MAIN(TestDoorSelection)
#include "tst_doorselection.moc"
