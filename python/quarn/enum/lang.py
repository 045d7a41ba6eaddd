"""Language identifiers and their tags.

``MSO_LANGUAGE_ID`` numbers languages with Windows locale ids (LCIDs);
``xml_value`` is the tag that DrawingML writes in the ``lang`` attribute of
a run, such as ``"en-US"``. ``Font.language_id`` reads through
``_from_tag`` and writes through ``_to_tag``; ``Font.language`` gives the
raw tag, including tags this table does not know.
"""

from __future__ import annotations

import operator
from typing import Optional

from quarn.enum.base import build_enum, rows

__all__ = ["MSO_LANGUAGE_ID"]

MSO_LANGUAGE_ID = build_enum(
    "MSO_LANGUAGE_ID",
    __name__,
    rows("""
    AFRIKAANS                 1078 af-ZA
    ALBANIAN                  1052 sq-AL
    AMHARIC                   1118 am-ET
    ARABIC                    1025 ar-SA
    ARABIC_IRAQ               2049 ar-IQ
    ARABIC_EGYPT              3073 ar-EG
    ARABIC_LIBYA              4097 ar-LY
    ARABIC_ALGERIA            5121 ar-DZ
    ARABIC_MOROCCO            6145 ar-MA
    ARABIC_TUNISIA            7169 ar-TN
    ARABIC_OMAN               8193 ar-OM
    ARABIC_YEMEN              9217 ar-YE
    ARABIC_SYRIA             10241 ar-SY
    ARABIC_JORDAN            11265 ar-JO
    ARABIC_LEBANON           12289 ar-LB
    ARABIC_KUWAIT            13313 ar-KW
    ARABIC_UAE               14337 ar-AE
    ARABIC_BAHRAIN           15361 ar-BH
    ARABIC_QATAR             16385 ar-QA
    ARMENIAN                  1067 hy-AM
    ASSAMESE                  1101 as-IN
    AZERI_LATIN               1068 az-Latn-AZ
    BASQUE                    1069 eu-ES
    BELARUSIAN                1059 be-BY
    BENGALI                   1093 bn-IN
    BOSNIAN                   5146 bs-Latn-BA
    BULGARIAN                 1026 bg-BG
    CATALAN                   1027 ca-ES
    CHINESE_SIMPLIFIED        2052 zh-CN
    CHINESE_TRADITIONAL       1028 zh-TW
    CHINESE_HONG_KONG_SAR     3076 zh-HK
    CHINESE_SINGAPORE         4100 zh-SG
    CHINESE_MACAO_SAR         5124 zh-MO
    CROATIAN                  1050 hr-HR
    CZECH                     1029 cs-CZ
    DANISH                    1030 da-DK
    DUTCH                     1043 nl-NL
    BELGIAN_DUTCH             2067 nl-BE
    ENGLISH_US                1033 en-US
    ENGLISH_UK                2057 en-GB
    ENGLISH_AUS               3081 en-AU
    ENGLISH_CANADIAN          4105 en-CA
    ENGLISH_NEW_ZEALAND       5129 en-NZ
    ENGLISH_IRELAND           6153 en-IE
    ENGLISH_SOUTH_AFRICA      7177 en-ZA
    ENGLISH_JAMAICA           8201 en-JM
    ENGLISH_BELIZE           10249 en-BZ
    ENGLISH_TRINIDAD_TOBAGO  11273 en-TT
    ENGLISH_ZIMBABWE         12297 en-ZW
    ENGLISH_PHILIPPINES      13321 en-PH
    ENGLISH_INDIA            16393 en-IN
    ENGLISH_MALAYSIA         17417 en-MY
    ENGLISH_SINGAPORE        18441 en-SG
    ESTONIAN                  1061 et-EE
    FAEROESE                  1080 fo-FO
    FARSI                     1065 fa-IR
    FILIPINO                  1124 fil-PH
    FINNISH                   1035 fi-FI
    FRENCH                    1036 fr-FR
    BELGIAN_FRENCH            2060 fr-BE
    FRENCH_CANADIAN           3084 fr-CA
    SWISS_FRENCH              4108 fr-CH
    FRENCH_LUXEMBOURG         5132 fr-LU
    FRISIAN_NETHERLANDS       1122 fy-NL
    GALICIAN                  1110 gl-ES
    GEORGIAN                  1079 ka-GE
    GERMAN                    1031 de-DE
    SWISS_GERMAN              2055 de-CH
    GERMAN_AUSTRIA            3079 de-AT
    GERMAN_LUXEMBOURG         4103 de-LU
    GERMAN_LIECHTENSTEIN      5127 de-LI
    GREEK                     1032 el-GR
    GUJARATI                  1095 gu-IN
    HEBREW                    1037 he-IL
    HINDI                     1081 hi-IN
    HUNGARIAN                 1038 hu-HU
    ICELANDIC                 1039 is-IS
    INDONESIAN                1057 id-ID
    IRISH                     2108 ga-IE
    ITALIAN                   1040 it-IT
    SWISS_ITALIAN             2064 it-CH
    JAPANESE                  1041 ja-JP
    KANNADA                   1099 kn-IN
    KAZAKH                    1087 kk-KZ
    KHMER                     1107 km-KH
    KOREAN                    1042 ko-KR
    KYRGYZ                    1088 ky-KG
    LAO                       1108 lo-LA
    LATVIAN                   1062 lv-LV
    LITHUANIAN                1063 lt-LT
    LUXEMBOURGISH             1134 lb-LU
    MACEDONIAN                1071 mk-MK
    MALAY                     1086 ms-MY
    MALAY_BRUNEI_DARUSSALAM   2110 ms-BN
    MALAYALAM                 1100 ml-IN
    MALTESE                   1082 mt-MT
    MARATHI                   1102 mr-IN
    MONGOLIAN                 1104 mn-MN
    NEPALI                    1121 ne-NP
    NORWEGIAN_BOKMOL          1044 nb-NO
    NORWEGIAN_NYNORSK         2068 nn-NO
    ORIYA                     1096 or-IN
    POLISH                    1045 pl-PL
    BRAZILIAN_PORTUGUESE      1046 pt-BR
    PORTUGUESE                2070 pt-PT
    PUNJABI                   1094 pa-IN
    ROMANIAN                  1048 ro-RO
    ROMANSH                   1047 rm-CH
    RUSSIAN                   1049 ru-RU
    SANSKRIT                  1103 sa-IN
    SERBIAN_LATIN             2074 sr-Latn-CS
    SERBIAN_CYRILLIC          3098 sr-Cyrl-CS
    SINHALESE                 1115 si-LK
    SLOVAK                    1051 sk-SK
    SLOVENIAN                 1060 sl-SI
    SPANISH_MODERN_SORT       3082 es-ES
    MEXICAN_SPANISH           2058 es-MX
    SPANISH_COLOMBIA          9226 es-CO
    SPANISH_ARGENTINA        11274 es-AR
    SPANISH_CHILE            13322 es-CL
    SPANISH_US               21514 es-US
    SWAHILI                   1089 sw-KE
    SWEDISH                   1053 sv-SE
    SWEDISH_FINLAND           2077 sv-FI
    TAMIL                     1097 ta-IN
    TATAR                     1092 tt-RU
    TELUGU                    1098 te-IN
    THAI                      1054 th-TH
    TIBETAN                   1105 bo-CN
    TURKISH                   1055 tr-TR
    TURKMEN                   1090 tk-TM
    UKRAINIAN                 1058 uk-UA
    URDU                      1056 ur-PK
    UZBEK_LATIN               1091 uz-Latn-UZ
    VIETNAMESE                1066 vi-VN
    WELSH                     1106 cy-GB
    XHOSA                     1076 xh-ZA
    YORUBA                    1130 yo-NG
    ZULU                      1077 zu-ZA
    """),
    """A language, numbered by its Windows locale id; ``xml_value`` is its
    language tag as written in the ``lang`` attribute.""",
)

# Language tags compare without regard to case ("en-us" is "en-US").
_BY_FOLDED_TAG = {member.xml_value.lower(): member for member in MSO_LANGUAGE_ID}


def _from_tag(tag: Optional[str]) -> Optional[MSO_LANGUAGE_ID]:
    """The language of a ``lang`` tag: None for no tag, and also for a tag
    this table does not know (``Font.language`` still shows it)."""
    if tag is None:
        return None
    if not isinstance(tag, str):
        raise TypeError(f"language tag must be a str or None, got {type(tag).__name__}")
    return _BY_FOLDED_TAG.get(tag.lower())


def _to_tag(language) -> Optional[str]:
    """The ``lang`` tag to write for ``language``: an MSO_LANGUAGE_ID member,
    its integer value, a known tag (written in its usual case), or None to
    remove the attribute."""
    if language is None:
        return None
    if isinstance(language, str):
        member = _BY_FOLDED_TAG.get(language.lower())
        if member is None:
            raise ValueError(f"unknown language tag {language!r}; set Font.language to write any tag")
        return member.xml_value
    if isinstance(language, bool):
        raise TypeError("language must be an MSO_LANGUAGE_ID member, got bool")
    try:
        value = operator.index(language)
    except TypeError:
        raise TypeError(
            f"language must be an MSO_LANGUAGE_ID member, got {type(language).__name__}"
        ) from None
    return MSO_LANGUAGE_ID(value).xml_value
