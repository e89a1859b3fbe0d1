/*
 * Checks how a field that accepts only digits treats input it refuses. A refused paste leaves the
 * text alone and puts a message in the place of the error text, while a refused key changes
 * nothing. One field runs through the whole sequence, so each step starts from the text and the
 * error that the step before it left.
 */
#include "ui/common/kit/outlined_field.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace {

OutlinedField *digitsOnly(QWidget *parent)
{
    auto *field = new OutlinedField(QStringLiteral("Skip rows"), parent);
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field->lineEdit()));
    field->setRefusedPasteMessage(kDigitsOnlyMessage);
    field->setText(QStringLiteral("5"));
    return field;
}

TEST(OutlinedField, ARefusedPasteLeavesTheTextAndSaysWhy)
{
    QWidget window;
    OutlinedField *field = digitsOnly(&window);
    field->setErrorText(QStringLiteral("earlier"));
    window.show();
    field->lineEdit()->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("12a3"));
    // With the whole text selected an accepted paste would replace the "5", so finding it
    // unchanged also shows that the refusal did not remove the selection.
    field->lineEdit()->selectAll();
    QTest::keySequence(field->lineEdit(), QKeySequence::Paste);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(field->errorText(), kDigitsOnlyMessage);

    // The next change takes the message away and brings back what was shown before.
    field->lineEdit()->end(false);
    QTest::keyClick(field->lineEdit(), Qt::Key_7);
    EXPECT_EQ(field->text(), QStringLiteral("57"));
    EXPECT_EQ(field->errorText(), QStringLiteral("earlier"));

    // A paste of digits goes in; a refused typed key is dropped without a word.
    QApplication::clipboard()->setText(QStringLiteral("123"));
    // Clears the error that came back above, so that the empty error text at the end shows the
    // refused letter set none.
    field->setErrorText(QString());
    QTest::keySequence(field->lineEdit(), QKeySequence::Paste);
    EXPECT_EQ(field->text(), QStringLiteral("57123"));
    QTest::keyClick(field->lineEdit(), Qt::Key_A);
    EXPECT_EQ(field->text(), QStringLiteral("57123"));
    EXPECT_EQ(field->errorText(), QString());
}

} // namespace
} // namespace qv
