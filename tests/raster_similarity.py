"""Greyscale SSIM between two images of one page."""

import io

import numpy as np
from PIL import Image


def grey(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("L"), dtype=np.float64)


def box_mean(values, size=7):
    """The mean over each size × size window that fits (valid positions)."""
    total = values.cumsum(0).cumsum(1)
    total = np.pad(total, ((1, 0), (1, 0)))
    return (total[size:, size:] - total[:-size, size:] - total[size:, :-size] + total[:-size, :-size]) / (size * size)


def ssim(a, b):
    height, width = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    a, b = a[:height, :width], b[:height, :width]
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mu_a, mu_b = box_mean(a), box_mean(b)
    var_a = box_mean(a * a) - mu_a ** 2
    var_b = box_mean(b * b) - mu_b ** 2
    cov = box_mean(a * b) - mu_a * mu_b
    index = ((2 * mu_a * mu_b + c1) * (2 * cov + c2)) / ((mu_a ** 2 + mu_b ** 2 + c1) * (var_a + var_b + c2))
    return float(index.mean())
