// The URL calculation that start-up builds and the listener fills with a request line,
// written out piece by piece as the tests' own record of it.
#pragma once

#include <cstddef>
#include <string>

namespace velcast_test {

// One piece and its length in characters (every ¶ one character).
struct UrlPiece {
    const char16_t* text;
    size_t length;
};

// The 27 pieces, joined with nothing between them; ¶ is the language's return character.
inline const UrlPiece kUrlPieces[] = {
    {u"Let (", 5},
    {u"[", 1},
    {u"myString = \"\"  ;", 16},
    {u"myMethod = LeftWords ( myString ; 1 ) ;", 39},
    {u"myURL = GetValue ( Substitute (  myString ; \" \" ; \u00B6 ) ; 2 ) ;", 61},
    {u"myCommand = RightValues ( Substitute ( GetValue ( Substitute (  myURL ; \"?\" ; \u00B6 ) ; 1 ) ; \"/\" ; "
     u"\u00B6 ) ; 1 ) ;",
     107},
    {u"myParameters = GetValue ( Substitute (  myURL ; \"?\" ; \u00B6 ) ; 2 )  & \"& \";", 72},
    {u"myFilePos1 = Position ( myParameters ; \"file=\" ; 0 ; 1 ) + 5 ;", 62},
    {u"myFilePos2 = Position ( myParameters ; \"&\" ; myFilePos1 ; 1 ) ;", 63},
    {u"myFile = if ( myFilePos1 > 5 ; Middle ( myParameters ; myFilePos1 ; myFilePos2 - myFilePos1 ) ) ;", 97},
    {u"myFile = if ( Isempty ( myFile ) ; Get ( FileName ) ; myFile ) ; ", 65},
    {u"myScriptPos1 = Position ( myParameters ; \"script=\" ; 0 ; 1 ) + 7 ;", 66},
    {u"myScriptPos2 = Position ( myParameters ; \"&\" ; myScriptPos1 ; 1 ) ;", 67},
    {u"myScript = if ( myScriptPos1 > 7 ; Middle ( myParameters ; myScriptPos1 ; myScriptPos2 - myScriptPos1 ) ) ;",
     107},
    {u"myControlPos1 = Position ( myParameters ; \"scriptControl=\" ; 0 ; 1 ) + 14 ;", 75},
    {u"myControlPos2 = Position ( myParameters ; \"&\" ; myControlPos1 ; 1 ) ;", 69},
    {u"myControl = if ( myControlPos1 > 14 ; Middle ( myParameters ; myControlPos1 ; myControlPos2 - "
     u"myControlPos1 ) ) ;",
     113},
    {u"myParamPos1 = Position ( myParameters ; \"scriptParameter=\" ; 0 ; 1 ) + 16 ;", 75},
    {u"myParamPos2 = Position ( myParameters ; \"&\" ; myParamPos1 ; 1 ) ;", 65},
    {u"myParam = if ( myParamPos1 > 16 ; Middle ( myParameters ; myParamPos1 ; myParamPos2 - myParamPos1 ) )", 101},
    {u"] ;", 3},
    {u"Case (", 6},
    {u"not isempty ( myControl ) ; Twk_Velcast ( myScript ; myFile ; myParam ; myControl ) ;", 85},
    {u"not isempty ( myParam ) ; Twk_Velcast ( myScript ; myFile ; myParam ) ;", 71},
    {u"Twk_Velcast ( myScript ; myFile )", 33},
    {u") & twk_vc_LastErrNum", 21},
    {u")", 1},
};

// The pieces joined.
inline std::u16string JoinedUrlPieces() {
    std::u16string calc;
    for (const UrlPiece& piece : kUrlPieces) calc += piece.text;
    return calc;
}

}  // namespace velcast_test
