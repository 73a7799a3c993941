// Finding the run of numbered files around a name.
#include "kvtvideo/core/sequence.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <vector>

#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {

// More counting digits would overflow the sequence numbers; in longer names
// the rightmost digits stay literal.
constexpr int kMaxCountingDigits = 18;

struct Pattern {
    QString text;
    std::vector<qsizetype> places;  // positions of the '?', left to right
    long long value = 0;            // the name's own number in them
};

std::vector<qsizetype> digit_positions(const QString& name) {
    std::vector<qsizetype> at;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i].isDigit() && name[i].unicode() < 128) at.push_back(i);
    return at;
}

Pattern make_pattern(const QString& name, const std::vector<qsizetype>& digits, int n) {
    Pattern p{name, {}, 0};
    for (int i = 0; i < n; ++i) {
        const qsizetype at = digits[static_cast<size_t>(i)];
        p.value = p.value * 10 + (name[at].unicode() - '0');
        p.text[at] = '?';
        p.places.push_back(at);
    }
    return p;
}

// The pattern with its places filled from the right with the number's digits;
// empty when the number needs more digits than there are places.
QString fill(const Pattern& p, long long number) {
    QString out = p.text;
    for (auto it = p.places.rbegin(); it != p.places.rend(); ++it) {
        out[*it] = QChar('0' + static_cast<int>(number % 10));
        number /= 10;
    }
    return number == 0 ? out : QString();
}

bool probe(const Pattern& p, long long number, const FileExists& exists) {
    if (number < 0) return false;
    const QString candidate = fill(p, number);
    return !candidate.isEmpty() && exists(candidate);
}

long long power_of_ten(int k) {
    long long v = 1;
    while (k-- > 0) v *= 10;
    return v;
}

// Keeps only the places that count: from the right, the first place at which
// first and last agree on every digit further left ends the pattern; the
// name's own digits go back into the places left of it.
Sequence shorten(const QString& name, const Pattern& p, long long first, long long last) {
    const int count = static_cast<int>(p.places.size());
    for (int k = 1; k <= count; ++k) {
        const long long unit = power_of_ten(k);
        if (first / unit != last / unit) continue;
        QString text = p.text;
        for (int i = 0; i < count - k; ++i)
            text[p.places[static_cast<size_t>(i)]] = name[p.places[static_cast<size_t>(i)]];
        return {text, first % unit, last % unit};
    }
    return {p.text, first, last};
}

}  // namespace

bool readable_file(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly);
}

std::optional<Sequence> find_sequence(const QString& name, const FileExists& exists) {
    const std::vector<qsizetype> digits = digit_positions(name);
    for (int n = std::min(static_cast<int>(digits.size()), kMaxCountingDigits); n >= 1; --n) {
        const Pattern p = make_pattern(name, digits, n);
        long long first = p.value;
        long long last = p.value;
        while (probe(p, first - 1, exists)) --first;
        while (probe(p, last + 1, exists)) ++last;
        if (first != last) return shorten(name, p, first, last);
    }
    return std::nullopt;
}

QString offer_sequence(const QString& name, Prompter& prompter, const FileExists& exists) {
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const std::optional<Sequence> found = find_sequence(name, exists);
    if (gui) QGuiApplication::restoreOverrideCursor();
    if (!found) return name;
    const QString question = QString(text::kSequenceQuestion).arg(name).arg(found->first).arg(found->last);
    return prompter.ask(text::kSequenceCaption, question, false) == Answer::yes ? found->name() : name;
}

}  // namespace kvt
