/*
 * Checks which language number the platform reports for given settings of the three locale
 * variables. Each row of one table is put into the environment, then both language functions are
 * asked and must give the same number. The rows share one process, so the answer has to follow the
 * environment at every call.
 */
#include "platform/platform.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// The variable's value in a case, or none (unset) for nullptr.
std::optional<std::string> Value(const char* Text) {
  return Text != nullptr ? std::optional<std::string>(Text) : std::nullopt;
}

TEST(Language, ComesFromTheLocaleEnvironment) {
  // A null pointer leaves the variable unset, while "" sets it to an empty text; the rows need
  // both.
  struct TCase {
    const char* All;
    const char* Messages;
    const char* Lang;
    std::uint16_t Expected;
  };
  // Rows of one language share the low byte and differ by country in the high one: de_DE is
  // 0x0407, de_AT 0x0C07, de_CH 0x0807.
  const TCase Cases[] = {
      // Common locales, with and without code set and modifier.
      {nullptr, nullptr, "en_US.UTF-8", 0x0409},
      {nullptr, nullptr, "en_GB.UTF-8", 0x0809},
      {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
      {nullptr, nullptr, "de_AT", 0x0C07},
      {nullptr, nullptr, "de_CH.ISO-8859-1", 0x0807},
      {nullptr, nullptr, "fr_FR@euro", 0x040C},
      {nullptr, nullptr, "fr_CA.UTF-8", 0x0C0C},
      {nullptr, nullptr, "es_ES.UTF-8", 0x0C0A},
      {nullptr, nullptr, "es_MX.UTF-8", 0x080A},
      {nullptr, nullptr, "pt_BR.UTF-8", 0x0416},
      {nullptr, nullptr, "pt_PT.UTF-8", 0x0816},
      {nullptr, nullptr, "nl_BE.UTF-8", 0x0813},
      {nullptr, nullptr, "sv_FI.UTF-8", 0x081D},
      {nullptr, nullptr, "zh_TW.UTF-8", 0x0404},
      {nullptr, nullptr, "zh_CN.UTF-8", 0x0804},
      {nullptr, nullptr, "ja_JP.eucJP", 0x0411},
      {nullptr, nullptr, "fil_PH.UTF-8", 0x0464},
      {nullptr, nullptr, "en-GB", 0x0809},
      {nullptr, nullptr, "EN_gb.utf8", 0x0809},
      // A language alone, or with a country not listed: its default.
      {nullptr, nullptr, "de", 0x0407},
      {nullptr, nullptr, "it_XX.UTF-8", 0x0410},
      {nullptr, nullptr, "en_ZZ", 0x0409},
      // Nothing known, nothing set.
      {nullptr, nullptr, "xx_YY.UTF-8", 0x0409},
      {nullptr, nullptr, "C", 0x0409},
      {nullptr, nullptr, "C.UTF-8", 0x0409},
      {nullptr, nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, "", 0x0409},
      {nullptr, nullptr, nullptr, 0x0409},
      // LC_ALL before LC_MESSAGES before LANG; empty ones do not count.
      {"fr_FR.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", 0x040C},
      {nullptr, "it_IT.UTF-8", "de_DE.UTF-8", 0x0410},
      {"", "", "de_DE.UTF-8", 0x0407},
      {"C", nullptr, "de_DE.UTF-8", 0x0409},
  };
  for (const TCase& Case : Cases) {
    // All three variables are given in every row, so the locale of whoever runs the test cannot
    // decide a result. Env is a named object because it has to last until both questions below are
    // asked.
    const fx::TEnvScope Env({{"LC_ALL", Value(Case.All)},
                             {"LC_MESSAGES", Value(Case.Messages)},
                             {"LANG", Value(Case.Lang)}});
    // Names the row in a failure, with "-" for an unset variable, as in "- / - / de_AT"; a null
    // pointer must not reach std::string.
    const std::string What = std::string(Case.All ? Case.All : "-") + " / " +
                             (Case.Messages ? Case.Messages : "-") + " / " +
                             (Case.Lang ? Case.Lang : "-");
    EXPECT_EQ(plat::UserLanguage(), Case.Expected) << What;
    EXPECT_EQ(plat::SystemLanguage(), Case.Expected) << What;
  }
}

} // namespace
