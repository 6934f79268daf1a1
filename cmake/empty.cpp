// Gives an area library a translation unit before its first source lands.
