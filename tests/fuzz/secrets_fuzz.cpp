// Secret sets read from stored item JSON, the secrets file, and both maskers on arbitrary text.
// Reading never throws and what is written reads back the same; a rendered file has exactly one
// line per value and nothing a YAML reader would take for a line break; maskSecrets gives what the
// six rules as written give; the one-pass masker gives what replacing each value in turn gives.
// Any exception, a broken promise or a crash is a finding.
#include "../support/written_mask_rules.h"
#include "domain/models/secret_set.h"
#include "domain/rules/mask_secrets.h"
#include "domain/rules/secret_values.h"
#include "domain/rules/secrets_yaml.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

void renderFile(const vt::SecretValues &values)
{
    const vt::SecretsYaml file = vt::secretsYaml(values);
    check(file.conflict.has_value() != file.text.has_value());
    if (!file.text)
        return;
    const QString &text = *file.text;
    check(text.startsWith(QStringLiteral("schemaVersion: 1\noptions:\n")) && text.endsWith(u'\n'));
    int valueLines = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t u = line.at(i).unicode();
            check(u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f) && u != 0x2028 && u != 0x2029 && u != 0xfeff);
            if (QChar::isHighSurrogate(u))
                check(i + 1 < line.size() && line.at(++i).isLowSurrogate());
            else
                check(!QChar::isLowSurrogate(u));
        }
        valueLines += line.endsWith(u'"') ? 1 : 0;
    }
    check(valueLines == int(values.size()));
}

void readSet(const vt::Json &data)
{
    const std::optional<vt::SecretSet> set = vt::SecretSet::fromJson(QStringLiteral("s"), data);
    if (!set)
        return;
    check(set->kestrow.env.has_value());
    for (const vt::SecretValue &v : set->values)
        check(vt::isSecretKey(v.key));
    check(vt::SecretSet::fromJson(set->id, set->toJson()) == set);
    renderFile(set->values);
    (void)vt::maskValuesOf({*set});
}

bool wellFormedForReference(const QString &text)
{
    // The reference ignores case the Unicode way (Kelvin sign, long s) and refuses lone surrogates.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar(0x212a) || c == QChar(0x17f) || c == QChar(0x130) || c == QChar(0x131))
            return false;
        if (c.isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return false;
        if (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return false;
    }
    return true;
}

void maskText(const QString &text)
{
    const QString masked = vt::maskSecrets(text);
    if (wellFormedForReference(text))
        check(masked == vt::test::maskedByWrittenRules(text));

    // "\x01" splits the input into values and the text they are masked in.
    QStringList parts = text.split(u'\x01');
    const QString subject = parts.takeLast();
    std::stable_sort(parts.begin(), parts.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const vt::KnownValueMasker masker(parts);
    QString inTurn = subject;
    for (const QString &v : masker.values())
        inTurn.replace(v, vt::maskText.toString());
    check(masker.mask(subject) == inTurn);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // As typed text, and as raw UTF-16 so that lone surrogates come in too.
    maskText(QString::fromUtf8(bytes));
    maskText(QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2));
    // As a random source: the value keeps its length and alphabet.
    if (size > 0) {
        std::size_t next = 0;
        const QString value = vt::randomSecretValue(int(data[0]) - 8, [&](void *out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                static_cast<unsigned char *>(out)[i] = next < size ? data[next++] : static_cast<unsigned char>(i);
        });
        check(value.size() == std::clamp(int(data[0]) - 8, 16, 128));
        for (const QChar c : value)
            check((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    }
    try {
        readSet(vt::parseJson(bytes));
    } catch (const vt::JsonReadError &) {
    }
    return 0;
}
