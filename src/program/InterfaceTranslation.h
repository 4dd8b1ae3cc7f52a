#pragma once

#include <QTranslator>

namespace qelo::program {

// Chooses the interface language at start (the stored choice, else the desktop's), sets the locale dates and
// numbers are written in, and installs the translations for as long as it lives: the program's own (its texts
// are written in Traditional Chinese, so only English needs one) and Qt's, for the texts of Qt's own dialogs.
// Needs the application object.
class InterfaceTranslation
{
public:
    InterfaceTranslation();
    ~InterfaceTranslation();
    InterfaceTranslation(const InterfaceTranslation &) = delete;
    InterfaceTranslation &operator=(const InterfaceTranslation &) = delete;

    // Whether Qt's own texts are translated for this language (Qt's own language is English).
    bool hasQtTranslation() const { return !m_qt.isEmpty(); }

private:
    QTranslator m_program;
    QTranslator m_qt;
    QTranslator m_qtAdditions; // the program's own translations of Qt texts Qt's catalogue lacks
};

} // namespace qelo::program
