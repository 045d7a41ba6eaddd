import quarn


def test_extension_loads_from_the_package():
    assert quarn._quarn.__name__ == "quarn._quarn"
