// Uncounted views and makers of host values, for the stand-in host and tests.
#include "Sim.h"
#include "Values.h"

namespace fmsim {

// Turns host objects into plain values and back without passing the counted entry check, while its
// makers and deleters still keep the live-object count in step.
Value ValueOf(const fmx::Data* data) {
    Value v;
    if (!data) return v;
    v.type = data->type;
    v.text = GetText(*data);
    return v;
}

std::u16string TextOf(const fmx::Text* text) { return text ? text->s : std::u16string(); }

fmx::Data* NewTextData(const std::u16string& text) {
    auto* d = new fmx::Data;
    SetText(*d, text);
    detail::Made();
    return d;
}

fmx::Data* NewNumberData(const std::string& decimal) {
    auto* d = new fmx::Data;
    auto v = ParseDecimal(decimal);
    // Text that is no plain decimal gets the looser reading, so "12 pcs" gives 12; without any
    // digit the value is 0.
    if (!v) v = TextToNumber(FromUtf8(decimal));
    SetNumber(*d, v.value_or(0));
    detail::Made();
    return d;
}

fmx::Text* NewText(const std::u16string& text) {
    detail::Made();
    return new fmx::Text{text};
}

const fmx::Data* ParameterAt(const fmx::DataVect& parameters, size_t index) {
    return index < parameters.items.size() ? parameters.items[index].get() : nullptr;
}

void SetDataText(fmx::Data& data, const std::u16string& text) { SetText(data, text); }

std::optional<int64_t> TextToWholeNumber(const std::u16string& text) {
    std::optional<mpq_class> v = TextToNumber(text);
    // A denominator of 1 marks a whole number: "4.0" passes, "4.5" is 9/2 and does not. The size
    // test keeps get_si from cutting off high bits.
    if (!v || v->get_den() != 1 || !v->get_num().fits_slong_p()) return std::nullopt;
    return v->get_num().get_si();
}

void DeleteData(fmx::Data* data) { detail::Destroy(data); }

void DeleteText(fmx::Text* text) { detail::Destroy(text); }

uint64_t LiveObjects() {
    int64_t n = detail::liveObjects.load();
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

}  // namespace fmsim
